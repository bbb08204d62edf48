/*
 * Writes a finished Assessment either as text for people or as one line of JSON. Both writers go
 * through reachability, crowd run and timing in that order; the text is printed piece by piece,
 * while the JSON is assembled by hand in one string and written in one call. Entry i of the
 * per-container results is matched with container i of the world, so the world passed in has to be
 * the assessed one with its container order unchanged. The helpers format numbers without regard
 * to the locale and escape strings.
 */
#include "cli/assess_report.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "editor/main_window.h"
#include "model/world.h"
#include "world/container.h"

namespace waygrid {

namespace {

// Length of the UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t utf8Length(std::string_view text, size_t i) {
    // Made unsigned, since a plain char may be negative and its right shift would then not give
    // the bit patterns compared below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    // The top bits of the first byte tell the length: 0x41 gives 1, 0xC3 gives 2 (0xC3 >> 5 is 6),
    // 0xE2 gives 3 and 0xF0 gives 4. A continuation byte such as 0xA9 cannot start a sequence and
    // gives 0.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text counts as none; this also keeps the loop below
    // within the text.
    if (n == 0 || i + n > text.size()) return 0;
    // Following bytes have to start with the bits 10: for 0xC3 0xA9, 0xA9 >> 6 is 2, so the length
    // is 2.
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) >> 6) != 0x2) return 0;
    return n;
}

// Appends to out: 3 and 7 become [3,7], and an empty list becomes [].
void listOf(std::string& out, const std::vector<int>& values) {
    out += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(values[i]);
    }
    out += ']';
}

// In the C form whatever the process locale: the shortest text that reads back as v.
std::string number(double v) {
    // JSON has no infinity and no NaN, so null takes their place.
    if (!std::isfinite(v)) return "null";
    char text[64];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices. to_chars
    // writes no terminating null, which is why the string is built from the end pointer.
    const auto written = std::to_chars(text, text + sizeof text, v);
    return std::string(text, written.ptr);
}

// Six significant digits for the text report, in the C form as well.
std::string shortNumber(double v) {
    char text[64];
    // 0.123456789 becomes 0.123457 and 1234567 becomes 1.23457e+06. Unlike number, this passes
    // infinity and NaN on as inf and nan.
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
    return std::string(text, written.ptr);
}

std::string containerName(const Container& c) { return listName(c.name); }

void textList(std::FILE* out, const char* label, const std::vector<int>& values) {
    // An empty list leaves no line at all, so a container with no findings shows just its summary
    // line.
    if (values.empty()) return;
    std::fprintf(out, "    %s:", label);
    for (int v : values)
        std::fprintf(out, " %d", v);
    std::fputc('\n', out);
}

} // namespace

// Walks the text one UTF-8 sequence at a time. The quote and the backslash are tested first
// because they are valid sequences themselves and would otherwise be copied without their escape.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(text, i);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b == '\n') {
            out += "\\n";
        } else if (b < 0x20 || n == 0) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out.append(text.substr(i, n));
            // Steps over the whole sequence and skips the ++i below; otherwise its remaining bytes
            // would be met again and escaped as strays.
            i += n;
            continue;
        }
        ++i;
    }
    return out + "\"";
}

void writeAssessmentText(std::FILE* out, const World& world, const Assessment& a) {
    const Reachability& r = a.reach;
    std::fprintf(out, "world %s: %zu containers, %zu part-line link pairs (%d links)\n", a.worldPath.c_str(),
                 world.containers.size(), r.containerLinks.size(), r.partLineLinks);
    std::fprintf(out, "reachability: %zu container group(s)%s\n", r.containerGroups.size(),
                 r.containerGroups.size() > 1 ? " that cannot reach each other" : "");
    // The size test in the loop condition leaves out the listing when there is a single group, as
    // it would only name every container in it.
    for (size_t g = 0; r.containerGroups.size() > 1 && g < r.containerGroups.size(); ++g) {
        std::fprintf(out, "  group %zu:", g);
        for (int c : r.containerGroups[g])
            std::fprintf(out, " %d", c);
        std::fputc('\n', out);
    }
    for (size_t i = 0; i < r.containers.size(); ++i) {
        const ContainerReach& c = r.containers[i];
        std::fprintf(out, "  container %zu \"%s\": %d waypoints, %d links, %zu component(s), %d part lines\n",
                     i, containerName(*world.containers[i]).c_str(), c.wayPoints, c.wayPointLinks,
                     c.wayPointComponents.size(), c.partLines);
        textList(out, "waypoints with no link", c.unlinkedWayPoints);
        textList(out, "part lines without a partner (brush)", c.partLinesWithoutPartner);
        textList(out, "part lines without a waypoint near (brush)", c.partLinesWithoutWayPoint);
    }

    const CrowdRunResult& k = a.crowd;
    std::fprintf(out, "crowd: %d of %d units placed, %d frames, seed %u\n", k.placed, k.requested, a.frames,
                 a.seed);
    std::fprintf(out, "  arrived %d, stuck %d, still walking %d, gave up %d, no route %d\n", k.arrived,
                 k.stuck, k.walking, k.gaveUp, k.noRoute);
    // The strings returned by shortNumber are temporaries that last until the call ends, so their
    // c_str() must not be kept beyond it.
    std::fprintf(out, "  frames to arrive: median %s, 95th percentile %s\n",
                 shortNumber(k.arriveFrames.median).c_str(), shortNumber(k.arriveFrames.p95).c_str());
    std::fprintf(out, "  path stretch: median %s, 95th percentile %s\n",
                 shortNumber(k.pathStretch.median).c_str(), shortNumber(k.pathStretch.p95).c_str());
    for (const StuckUnit& s : k.stuckUnits)
        std::fprintf(out, "  stuck: unit %d in container %d at %.2f %.2f for %d frames\n", s.serial,
                     s.container, static_cast<double>(s.position.x), static_cast<double>(s.position.z),
                     s.framesWithoutProgress);
    if (k.record.warnings.empty()) std::fprintf(out, "  warnings: none\n");
    for (const WarningCount& w : k.record.warnings)
        std::fprintf(out, "  warning %s: %d\n", w.kind.c_str(), w.count);

    const TimingSummary& t = a.timing;
    std::fprintf(out,
                 "timing: %zu frames, AI time mean %.3f ms, median %.3f ms, max %.3f ms, %.6f ms per walking "
                 "unit; metrics %.1f %% of the AI time\n",
                 t.frames, t.mean, t.median, t.maximum, t.meanPerWalkingUnit, 100.0 * a.metricsShare);
}

// Fields after the first bring their own leading comma, and lists put one before each entry but
// the first, so nothing has to be trimmed at the end. A new field has to keep to this. The
// brackets are balanced by hand across the literals.
void writeAssessmentJson(std::FILE* out, const World& world, const Assessment& a) {
    const Reachability& r = a.reach;
    std::string j = "{\"world\":" + jsonString(a.worldPath);
    j += ",\"containers\":" + std::to_string(world.containers.size());
    j += ",\"reachability\":{\"partLineLinks\":" + std::to_string(r.partLineLinks) + ",\"containerLinks\":[";
    for (size_t i = 0; i < r.containerLinks.size(); ++i) {
        if (i) j += ',';
        j += '[' + std::to_string(r.containerLinks[i].first) + ',' +
             std::to_string(r.containerLinks[i].second) + ']';
    }
    j += "],\"containerGroups\":[";
    for (size_t g = 0; g < r.containerGroups.size(); ++g) {
        if (g) j += ',';
        listOf(j, r.containerGroups[g]);
    }
    j += "],\"perContainer\":[";
    for (size_t i = 0; i < r.containers.size(); ++i) {
        const ContainerReach& c = r.containers[i];
        if (i) j += ',';
        j += "{\"index\":" + std::to_string(i) +
             ",\"name\":" + jsonString(containerName(*world.containers[i]));
        j += ",\"wayPoints\":" + std::to_string(c.wayPoints);
        j += ",\"wayPointLinks\":" + std::to_string(c.wayPointLinks);
        // The report gives the size of each component and not its members: components of 12 and 3
        // waypoints become [12,3].
        std::vector<int> sizes;
        for (const auto& component : c.wayPointComponents)
            sizes.push_back(static_cast<int>(component.size()));
        j += ",\"wayPointComponentSizes\":";
        listOf(j, sizes);
        j += ",\"unlinkedWayPoints\":";
        listOf(j, c.unlinkedWayPoints);
        j += ",\"partLines\":" + std::to_string(c.partLines);
        j += ",\"partLinesWithoutPartner\":";
        listOf(j, c.partLinesWithoutPartner);
        j += ",\"partLinesWithoutWayPoint\":";
        listOf(j, c.partLinesWithoutWayPoint);
        j += '}';
    }
    const CrowdRunResult& k = a.crowd;
    // The opening "]}" closes the per-container list and the reachability object.
    j += "]},\"crowd\":{\"seed\":" + std::to_string(a.seed) + ",\"frames\":" + std::to_string(a.frames);
    j += ",\"requested\":" + std::to_string(k.requested) + ",\"placed\":" + std::to_string(k.placed);
    j += ",\"arrived\":" + std::to_string(k.arrived) + ",\"stuck\":" + std::to_string(k.stuck);
    j += ",\"walking\":" + std::to_string(k.walking) + ",\"gaveUp\":" + std::to_string(k.gaveUp);
    j += ",\"noRoute\":" + std::to_string(k.noRoute);
    j += ",\"arriveFrames\":{\"median\":" + number(k.arriveFrames.median) +
         ",\"p95\":" + number(k.arriveFrames.p95) + '}';
    j += ",\"pathStretch\":{\"median\":" + number(k.pathStretch.median) +
         ",\"p95\":" + number(k.pathStretch.p95) + '}';
    j += ",\"stuckUnits\":[";
    for (size_t i = 0; i < k.stuckUnits.size(); ++i) {
        const StuckUnit& s = k.stuckUnits[i];
        if (i) j += ',';
        j += "{\"serial\":" + std::to_string(s.serial) + ",\"container\":" + std::to_string(s.container) +
             ",\"x\":" + number(s.position.x) + ",\"z\":" + number(s.position.z) +
             ",\"framesWithoutProgress\":" + std::to_string(s.framesWithoutProgress) + '}';
    }
    j += "],\"warnings\":{";
    // The warnings form an object with the kind as key, so the kinds have to differ from each
    // other or a key would repeat.
    for (size_t i = 0; i < k.record.warnings.size(); ++i) {
        if (i) j += ',';
        j += jsonString(k.record.warnings[i].kind) + ':' + std::to_string(k.record.warnings[i].count);
    }
    const TimingSummary& t = a.timing;
    // The first two braces close the warnings and the crowd; the two at the end close the timing
    // and the whole object.
    j += "}},\"timing\":{\"frames\":" + std::to_string(t.frames) + ",\"aiMsMean\":" + number(t.mean) +
         ",\"aiMsMedian\":" + number(t.median) + ",\"aiMsMax\":" + number(t.maximum) +
         ",\"msPerWalkingUnit\":" + number(t.meanPerWalkingUnit) +
         ",\"metricsShare\":" + number(a.metricsShare) + "}}\n";
    std::fputs(j.c_str(), out);
}

} // namespace waygrid
