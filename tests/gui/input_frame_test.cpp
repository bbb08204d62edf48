#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/input_frame.h"

namespace waygrid {
namespace {

SDL_Event key(uint32_t type, SDL_Scancode code, bool repeat = false) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = code;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}
SDL_Event down(SDL_Scancode code) { return key(SDL_KEYDOWN, code); }
SDL_Event up(SDL_Scancode code) { return key(SDL_KEYUP, code); }
SDL_Event repeat(SDL_Scancode code) { return key(SDL_KEYDOWN, code, true); }
SDL_Event text(char c) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.text[0] = c;
    return event;
}
SDL_Event button(uint32_t type) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    return event;
}

// How many events each frame takes when all of them are waiting at once.
std::vector<int> frameSizes(const std::vector<SDL_Event>& events) {
    std::vector<int> sizes;
    InputFrame frame;
    size_t next = 0;
    while (next < events.size()) {
        int taken = 0;
        while (next < events.size() && frame.admits(events[next])) {
            frame.take(events[next++]);
            ++taken;
        }
        if (taken == 0) {
            ADD_FAILURE() << "an empty frame cannot take event " << next;
            break;
        }
        sizes.push_back(taken);
        frame.clear();
    }
    return sizes;
}

struct SplitCase {
    std::string name;
    std::vector<SDL_Event> events;
    std::vector<int> frames;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class InputFrameSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(InputFrameSplit, NoKeyChangesTwiceAndNoTextFollowsAKeyWithinAFrame) {
    EXPECT_EQ(frameSizes(GetParam().events), GetParam().frames);
}

const SDL_Scancode kBack = SDL_SCANCODE_BACKSPACE, kShift = SDL_SCANCODE_LSHIFT, kR = SDL_SCANCODE_R,
                   kO = SDL_SCANCODE_O;

INSTANTIATE_TEST_SUITE_P(
    Cases, InputFrameSplit,
    ::testing::Values(
        // Each press and each release of a tapped key gets a frame of its own.
        SplitCase{"TappedKeyThrice",
                  {down(kBack), up(kBack), down(kBack), up(kBack), down(kBack), up(kBack)},
                  {1, 1, 1, 1, 1, 1}},
        // Shift+R then o, as typed by xdotool: each character comes before its key's next change.
        SplitCase{"TypedCapitalThenSmall",
                  {down(kShift), down(kR), text('R'), up(kR), up(kShift), down(kO), text('o'), up(kO)},
                  {2, 4, 2}},
        // ImGui inserts a frame's characters before it acts on its keys: text then a key
        // share a frame, a key then text do not.
        SplitCase{"TextThenBackSpace", {text('a'), down(kBack)}, {2}},
        SplitCase{"BackSpaceThenText", {down(kBack), text('a')}, {1, 1}},
        SplitCase{"TextRunsTogether", {text('a'), text('b'), text('c')}, {3}},
        SplitCase{"DifferentKeysTogether", {down(kShift), down(kR), down(kO)}, {3}},
        // A repeat is a press of its own (the window releases the key in between).
        SplitCase{
            "RepeatsAreNewPresses", {down(kBack), repeat(kBack), repeat(kBack), up(kBack)}, {1, 1, 1, 1}},
        SplitCase{"RepeatAfterText", {text('a'), repeat(kBack), text('b')}, {2, 1}},
        // A click stays one frame; keys after a press wait, so a clicked field gets them.
        SplitCase{"ClickInOneFrame", {button(SDL_MOUSEBUTTONDOWN), button(SDL_MOUSEBUTTONUP)}, {2}},
        SplitCase{"ClickThenTyping",
                  {button(SDL_MOUSEBUTTONDOWN), button(SDL_MOUSEBUTTONUP), text('a'), down(kBack)},
                  {2, 2}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

} // namespace
} // namespace waygrid
