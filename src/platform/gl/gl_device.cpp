/*
 * Draws the renderer's triangles, lines and overlay text with OpenGL 3.3 core. create() has to
 * succeed with a context current before anything is drawn. The transform, pipeline and constant
 * setters only store values; drawIndexed() reads them to choose a program and uploads them with
 * the geometry. drawText() has its own program, buffer and font texture, and afterwards puts back
 * the depth, culling and blending state that beginScene() set for the scene.
 */
#include "platform/gl/gl_device.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstring>

#include "model/world.h"

namespace waygrid {

// The extern declaration in the header gives this const pointer external linkage, so the header
// must stay included here. The final swizzle xyzz repeats the blue result in alpha, which has no
// effect on the picture while beginScene() keeps blending off. For depth, z = 0 becomes -w and z =
// w stays w.
const char* const kLightingVertexShader = R"(#version 330 core
// v0 position, v3 normal, v6 colour; c0-c3 world-view-projection and c4-c6 world
// (transposed), c8 light vector with the ambient factor in w, c9.x the diffuse clamp.
layout(location = 0) in vec3 v0;
layout(location = 1) in vec3 v3;
layout(location = 2) in vec4 v6;
uniform vec4 c[10];
out vec4 oD0;
void main() {
    vec4 position = vec4(v0, 1.0);
    vec4 oPos;
    vec4 r0;
    vec4 r1;
    vec4 r11;
    oPos.x = dot(position, c[0]);
    oPos.y = dot(position, c[1]);
    oPos.z = dot(position, c[2]);
    oPos.w = dot(position, c[3]);
    r1.x = dot(v3, c[4].xyz);
    r1.y = dot(v3, c[5].xyz);
    r1.z = dot(v3, c[6].xyz);
    r11.x = dot(r1.xyz, r1.xyz);
    r11.y = inversesqrt(r11.x);
    r1.xyz = r1.xyz * r11.y;
    r0.x = dot(r1.xyz, c[8].xyz);
    r0.x = max(r0.x, c[9].x);
    r1.xyz = v6.xyz * c[8].www;
    oD0 = clamp(r0.xxxx * v6.xyzz + r1.xyzz, 0.0, 1.0);
    // Depth 0..w of the left-handed projection to OpenGL's -w..w.
    gl_Position = vec4(oPos.xy, 2.0 * oPos.z - oPos.w, oPos.w);
}
)";

namespace {

// Line mode, and triangle mode without the lighting shader: each vertex shows its colour.
const char* const kUnlitVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec4 colour;
uniform vec4 rows[4];  // the columns of the row-vector world-view-projection matrix
out vec4 oD0;
void main() {
    vec4 p = vec4(position, 1.0);
    vec4 clip = vec4(dot(p, rows[0]), dot(p, rows[1]), dot(p, rows[2]), dot(p, rows[3]));
    oD0 = colour;
    gl_Position = vec4(clip.xy, 2.0 * clip.z - clip.w, clip.w);
}
)";

// Shared by the lit and unlit programs. The input name oD0 has to match the output of both vertex
// shaders, or the program does not link.
const char* const kColourFragmentShader = R"(#version 330 core
in vec4 oD0;
out vec4 fragment;
void main() { fragment = oD0; }
)";

// Turns pixels counted from the viewport's upper-left corner into clip space, flipping y because
// text runs downwards. In an 800 by 600 viewport, pixel (0, 0) becomes (-1, 1), (400, 300) becomes
// (0, 0) and (800, 600) becomes (1, -1).
const char* const kTextVertexShader = R"(#version 330 core
layout(location = 0) in vec4 pixelAndUv;
uniform vec2 viewport;
out vec2 uv;
void main() {
    uv = pixelAndUv.zw;
    gl_Position = vec4(pixelAndUv.x / viewport.x * 2.0 - 1.0, 1.0 - pixelAndUv.y / viewport.y * 2.0, 0.0, 1.0);
}
)";

// The atlas has a single channel, read as red, that holds glyph coverage. It scales only alpha, so
// the glyph shape appears only while blending is on.
const char* const kTextFragmentShader = R"(#version 330 core
in vec2 uv;
uniform sampler2D atlas;
uniform vec4 colour;
out vec4 fragment;
void main() { fragment = vec4(colour.rgb, colour.a * texture(atlas, uv).r); }
)";

// The most glyphs one drawText() call can show. It sizes both textVertices_ and the GL text
// buffer, at 24 floats a glyph (6 vertices of 4), so the two stay equal.
constexpr size_t kMaxTextGlyphs = 512;

// Returns 0 on failure, which GL never uses as a shader name, and leaves nothing to free then.
// Otherwise the caller owns the shader. The source must end in a null character, since no length
// is passed.
GLuint compileShader(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Returns 0 when the vertex source is null or when compiling or linking fails, having freed
// whatever was built up to then. The null case lets the options leave out the lighting shader.
GLuint linkProgram(const char* vertexSource, const char* fragmentSource) {
    if (!vertexSource) return 0;
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource);
    if (!vs) return 0;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here; it goes when the program goes, so the
    // link below is unaffected.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The ARGB colour as four floats 0…1 (red, green, blue, alpha).
void unpackColour(uint32_t argb, float out[4]) {
    // For example 0xFF8040C0 gives red 128/255, green 64/255, blue 192/255 and alpha 1.
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
}

} // namespace

// Once create() has built anything, the device has to be destroyed while its context is still
// current.
GlDevice::~GlDevice() { release(); }

// Can be called again, as it first frees the objects of the earlier call. The world is used only
// to show the shader message and is not kept.
bool GlDevice::create(World& world, const GlDeviceOptions& options, std::string* error) {
    release();
    viewportX_ = options.viewportX;
    viewportY_ = options.viewportY;
    width_ = options.width;
    height_ = options.height;
    world_ = view_ = projection_ = matrixIdentity();

    unlitProgram_ = linkProgram(kUnlitVertexShader, kColourFragmentShader);
    textProgram_ = linkProgram(kTextVertexShader, kTextFragmentShader);
    // Both programs are required: the unlit one draws lines and also stands in for the lit one.
    if (!unlitProgram_ || !textProgram_) {
        if (error)
            *error = "the OpenGL context cannot build the drawing programs (OpenGL 3.3 core is needed)";
        // One of the two programs may have linked. created_ is still false, so release() finds it
        // through the program names.
        release();
        return false;
    }
    // A source given in the options must write oD0 for the shared fragment shader and take its ten
    // registers from a uniform array called c.
    litProgram_ = linkProgram(options.vertexShaderSource, kColourFragmentShader);
    if (!litProgram_) showMessage(world, "Can't Create VS");

    if (litProgram_) litConstantsLocation_ = glGetUniformLocation(litProgram_, "c");
    unlitRowsLocation_ = glGetUniformLocation(unlitProgram_, "rows");
    textViewportLocation_ = glGetUniformLocation(textProgram_, "viewport");
    textColourLocation_ = glGetUniformLocation(textProgram_, "colour");

    // The batch: one dynamic vertex buffer and one dynamic index buffer.
    glGenVertexArrays(1, &vertexArray_);
    // The vertex array records the attribute layout and the index buffer binding, so drawIndexed()
    // gets both back by binding it. The GL_ARRAY_BUFFER binding is not part of it and is set again
    // there.
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    // Starting sizes, not limits: drawIndexed() allocates both buffers anew to fit each batch.
    glBufferData(GL_ARRAY_BUFFER, 6144 * sizeof(Vertex), nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, 9216 * sizeof(uint16_t), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    // Locations 0, 1 and 2 are the position, normal and colour of the shader layouts; the unlit
    // shader has no input at 1.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, nx)));
    // A 32-bit ARGB colour is the bytes B, G, R, A in memory: GL_BGRA reads it as such.
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, colour)));
    // Unbound so that a later index buffer binding cannot change what this vertex array recorded.
    glBindVertexArray(0);

    glGenVertexArrays(1, &textVertexArray_);
    glBindVertexArray(textVertexArray_);
    glGenBuffers(1, &textBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, textBuffer_);
    // This buffer keeps its size, and drawText() overwrites its start, so no call may send more
    // than kMaxTextGlyphs glyphs.
    glBufferData(GL_ARRAY_BUFFER, kMaxTextGlyphs * 6 * 4 * sizeof(float), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glBindVertexArray(0);
    textVertices_.assign(kMaxTextGlyphs * 6 * 4, 0.0f);

    std::string fontError;
    // A font that does not load is not an error for create(): fontTexture_ stays 0 and drawText()
    // returns at once.
    if (loadOverlayFont(font_, options.overlayPixelHeight, &fontError)) {
        glGenTextures(1, &fontTexture_);
        glBindTexture(GL_TEXTURE_2D, fontTexture_);
        // Atlas rows are packed at one byte a pixel. With the default alignment of 4, a row 510
        // wide would be read as 512 bytes and the glyphs would slant.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, font_.atlasWidth, font_.atlasHeight, 0, GL_RED,
                     GL_UNSIGNED_BYTE, font_.atlas.data());
        // Sharp sampling, one texel to a pixel, matches the whole-pixel quads of drawText(). The
        // minifying filter must be set in any case, because the default one needs mipmaps and only
        // level 0 exists.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    created_ = true;
    return true;
}

void GlDevice::release() {
    // Makes no GL call when nothing was built, so a device that was never created, or is already
    // released, needs no context here.
    if (!created_ && !unlitProgram_ && !textProgram_) return;
    if (litProgram_) glDeleteProgram(litProgram_);
    if (unlitProgram_) glDeleteProgram(unlitProgram_);
    if (textProgram_) glDeleteProgram(textProgram_);
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (indexBuffer_) glDeleteBuffers(1, &indexBuffer_);
    if (textBuffer_) glDeleteBuffers(1, &textBuffer_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    if (textVertexArray_) glDeleteVertexArrays(1, &textVertexArray_);
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
    // Zeroed names keep a second release() from deleting objects that may since have been given
    // the same numbers.
    litProgram_ = unlitProgram_ = textProgram_ = 0;
    vertexBuffer_ = indexBuffer_ = textBuffer_ = vertexArray_ = textVertexArray_ = fontTexture_ = 0;
    created_ = false;
}

void GlDevice::clear(uint32_t colour, float depth) {
    float rgba[4];
    unpackColour(colour, rgba);
    // As Direct3D 9 does, clear the viewport only, not the whole framebuffer.
    glViewport(viewportX_, viewportY_, width_, height_);
    // glClear ignores the viewport but obeys the scissor box.
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewportX_, viewportY_, width_, height_);
    // glClear also obeys the write masks; a mask left off would keep the old contents.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void GlDevice::beginScene() {
    // The Direct3D 9 render states the drawing expects: depth test and writes on, the
    // counter-clockwise (as seen on screen) side of triangles culled, no blending.
    glViewport(viewportX_, viewportY_, width_, height_);
    glEnable(GL_DEPTH_TEST);
    // LEQUAL lets a later draw at exactly the same depth replace an earlier one, which GL's
    // default LESS would reject.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
}

// These matrices take effect only in line mode. Triangles get their transform from the shader
// constants.
void GlDevice::setTransform(TransformState state, const Matrix& matrix) {
    switch (state) {
    case TransformState::World:
        world_ = matrix;
        break;
    case TransformState::View:
        view_ = matrix;
        break;
    case TransformState::Projection:
        projection_ = matrix;
        break;
    }
}

// Chooses the program and the source of the transform, while the mode passed to drawIndexed()
// chooses how indices form primitives.
void GlDevice::setPipeline(PrimitiveMode mode) { pipeline_ = mode; }

void GlDevice::setVertexShaderConstants(int startRegister, const float* values, int registerCount) {
    for (int i = 0; i < registerCount; ++i) {
        const int reg = startRegister + i;
        // Registers outside c0 to c9 are skipped: three registers starting at 8 fill c8 and c9 and
        // drop the third. Each one takes four floats.
        if (reg < 0 || reg >= 10) continue;
        std::memcpy(constants_[reg], values + 4 * i, sizeof constants_[reg]);
    }
}

// The vertices and indices are copied into GL buffers during the call, so the caller may reuse its
// arrays afterwards. An empty batch or a device not created draws nothing.
void GlDevice::drawIndexed(PrimitiveMode mode, const Vertex* vertices, int vertexCount,
                           const uint16_t* indices, int primitiveCount) {
    if (!created_ || vertexCount <= 0 || primitiveCount <= 0) return;
    const int indexCount = primitiveCount * (mode == kLineList ? 2 : 3);

    if (pipeline_ == kTriangleList && litProgram_) {
        glUseProgram(litProgram_);
        // Sends all ten registers, 40 floats in a row, on each lit draw, so changes made since the
        // last draw are picked up.
        glUniform4fv(litConstantsLocation_, 10, &constants_[0][0]);
    } else {
        glUseProgram(unlitProgram_);
        if (pipeline_ == kTriangleList) {
            // No lighting shader: the constants still hold the transposed world-view-projection.
            glUniform4fv(unlitRowsLocation_, 4, &constants_[0][0]);
        } else {
            // With row vectors the world matrix comes first and the projection last. The shader
            // takes dot products with rows, so the transpose turns the matrix's columns into those
            // rows.
            const Matrix wvp = matrixMultiply(matrixMultiply(world_, view_), projection_);
            const Matrix rows = matrixTranspose(wvp);
            glUniform4fv(unlitRowsLocation_, 4, &rows.m[0][0]);
        }
    }

    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(Vertex)), vertices,
                 GL_STREAM_DRAW);
    // Reaches indexBuffer_ through the vertex array bound above, so that binding has to come
    // first.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount * sizeof(uint16_t)), indices,
                 GL_STREAM_DRAW);
    // Promises GL that indices lie between 0 and vertexCount - 1; the caller has to keep to that.
    glDrawRangeElements(mode == kLineList ? GL_LINES : GL_TRIANGLES, 0, static_cast<GLuint>(vertexCount - 1),
                        indexCount, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
}

void GlDevice::drawText(int left, int top, std::string_view text, uint32_t colour) {
    if (!created_ || !fontTexture_) return;
    size_t glyphs = 0;
    float penX = static_cast<float>(left);
    // `top` is the upper edge of the first line, while glyph offsets count from the baseline,
    // hence the added ascent.
    float baseline = static_cast<float>(top) + font_.ascent;
    const float invW = 1.0f / static_cast<float>(font_.atlasWidth);
    const float invH = 1.0f / static_cast<float>(font_.atlasHeight);
    for (char ch : text) {
        if (ch == '\n') {
            penX = static_cast<float>(left);
            baseline += font_.lineHeight;
            continue;
        }
        // The cast keeps bytes above 127 from turning negative. Characters outside the font's
        // range, or past the glyph limit, are skipped without moving the pen.
        const int code = static_cast<unsigned char>(ch) - OverlayFont::kFirstChar;
        if (code < 0 || code >= OverlayFont::kCharCount || glyphs == kMaxTextGlyphs) continue;
        const OverlayFont::Glyph& g = font_.glyphs[code];
        // Rounds to a whole pixel, 10.3 to 10 and 10.6 to 11, to keep the glyph sharp. The pen
        // itself keeps its fraction, so rounding errors do not add up along a line.
        const float x0 = static_cast<float>(static_cast<int>(penX + g.xOffset + 0.5f));
        const float y0 = static_cast<float>(static_cast<int>(baseline + g.yOffset + 0.5f));
        const float x1 = x0 + static_cast<float>(g.x1 - g.x0);
        const float y1 = y0 + static_cast<float>(g.y1 - g.y0);
        const float u0 = g.x0 * invW, v0 = g.y0 * invH, u1 = g.x1 * invW, v1 = g.y1 * invH;
        const float quad[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                                  {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
        // Glyph n starts at float 24n, so the third one starts at 48.
        std::memcpy(&textVertices_[glyphs * 24], quad, sizeof quad);
        ++glyphs;
        penX += g.advance;
    }
    // Leaves before any GL state is touched.
    if (glyphs == 0) return;

    float rgba[4];
    unpackColour(colour, rgba);
    // Text lies on top of the scene whatever its depth; with the test off, depth is not written
    // either.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(textProgram_);
    glUniform2f(textViewportLocation_, static_cast<float>(width_), static_cast<float>(height_));
    glUniform4fv(textColourLocation_, 1, rgba);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glBindVertexArray(textVertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, textBuffer_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(glyphs * 24 * sizeof(float)),
                    textVertices_.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(glyphs * 6));
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Returns to the states of beginScene(), so geometry can still be drawn after text in the same
    // scene.
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}

void GlDevice::endScene() { glUseProgram(0); }

void GlDevice::present() {
    // The commands are flushed even without a hook, as when no window has buffers to swap.
    glFlush();
    if (presentHook) presentHook(presentUser);
}

} // namespace waygrid
