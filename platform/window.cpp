#include "platform/window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace orb {

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
// Without a GPU the picture goes straight to the window's own surface, changed rows
// only: OpenGL rendered in software costs several times more CPU per frame.
SDL_Surface* frame = nullptr;  // the picture in surface mode, wrapping the caller's pixels
bool surfaceMode = false;
int shownW = 0, shownH = 0;  // the window surface's size when its border was last cleared

// True when the renderer draws with a real GPU. An OpenGL renderer may be Mesa's
// software rasteriser (as under Xvfb), which SDL still calls accelerated.
bool RendererHasGpu(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED))
        return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return true;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned kGlRenderer = 0x1F01;
    const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, soft)) return false;
    return true;
}

struct KeyMapping {
    SDL_Keycode key;
    int code;  // ordinary key character, or 0 for an extended key
    int scan;  // scan code of an extended key
};

// Keys that arrive as key presses rather than as text.
const KeyMapping kKeyMap[] = {
    {SDLK_RETURN, 13, 0}, {SDLK_KP_ENTER, 13, 0}, {SDLK_ESCAPE, 27, 0},   {SDLK_BACKSPACE, 8, 0},
    {SDLK_TAB, 9, 0},     {SDLK_UP, 0, 72},       {SDLK_DOWN, 0, 80},     {SDLK_LEFT, 0, 75},
    {SDLK_RIGHT, 0, 77},  {SDLK_PAGEUP, 0, 73},   {SDLK_PAGEDOWN, 0, 81}, {SDLK_F1, 0, 59},
    {SDLK_F2, 0, 60},     {SDLK_F3, 0, 61},       {SDLK_F4, 0, 62},       {SDLK_F5, 0, 63},
    {SDLK_F6, 0, 64},     {SDLK_F7, 0, 65},       {SDLK_F8, 0, 66},       {SDLK_F9, 0, 67},
    {SDLK_F10, 0, 68},
};

// Keypad digits without Num Lock still give their digit: the editor moves the
// cursor with 8, 2, 4 and 6.
const KeyMapping kKeypadDigits[] = {
    {SDLK_KP_2, '2', 0}, {SDLK_KP_4, '4', 0}, {SDLK_KP_6, '6', 0}, {SDLK_KP_8, '8', 0}};

// Button bits as the events report them, so each queued change carries the state
// right after it even when a press and its release arrive together.
int liveButtonBits = 0;

int ButtonBit(Uint8 button) {
    return button == SDL_BUTTON_LEFT     ? 1
           : button == SDL_BUTTON_RIGHT  ? 2
           : button == SDL_BUTTON_MIDDLE ? 4
                                         : 0;
}

struct Placement {
    int scale, x, y;  // window pixels per screen pixel; the picture's top-left corner
};
Placement PictureIn(int w, int h);
Placement SurfacePlacement();

// Screen pixels of an event position: the renderer's logical size has mapped it
// already, on the window surface the picture's placement does. Outside the
// picture, in the border, positions are clamped to its edge.
void ToDevice(int wx, int wy, int& x, int& y) {
    x = wx;
    y = wy;
    if (surfaceMode) {
        const Placement p = SurfacePlacement();
        x = (wx - p.x) / p.scale - (wx < p.x);
        y = (wy - p.y) / p.scale - (wy < p.y);
    }
    x = x < 0 ? 0 : x > 639 ? 639 : x;
    y = y < 0 ? 0 : y > 479 ? 479 : y;
}

// Text input gives UTF-8; ORB's font is Latin-1, so two-byte sequences up to U+00FF
// are folded to one byte and anything else is dropped.
void PushText(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        if (*s < 0x80) {
            if (*s >= 32) PushLiveKey(*s, 0);
            ++s;
        } else if ((*s & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
            int cp = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
            if (cp >= 0xA0 && cp <= 0xFF) PushLiveKey(cp, 0);
            s += 2;
        } else {
            ++s;
        }
    }
}

// ---- Window size --------------------------------------------------------------------
// The window opens at the largest whole scale whose window, with the desktop's
// frame and title bar, fits the usable desktop (panels and docks excluded), and the
// user may resize it: the picture stays at a whole number of window pixels per
// screen pixel, the largest that fits, centred with a black border, so text and
// stipple patterns keep their shape.

// Room the window manager's frame and title bar take around a window, as far as
// one can know before the window exists.
constexpr int kFrameAllowanceX = 16, kFrameAllowanceY = 48;
constexpr int kLargestScale = 8;

int FittingScale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    int sx = (usable.w - kFrameAllowanceX) / kScreenWidth;
    int sy = (usable.h - kFrameAllowanceY) / kScreenHeight;
    int scale = sx < sy ? sx : sy;
    return scale < 1 ? 1 : scale > kLargestScale ? kLargestScale : scale;
}

// The largest whole scale that fits a window of w x h, and the picture centred in it.
Placement PictureIn(int w, int h) {
    int sx = w / kScreenWidth, sy = h / kScreenHeight;
    int scale = sx < sy ? sx : sy;
    if (scale < 1) scale = 1;
    int x = (w - kScreenWidth * scale) / 2, y = (h - kScreenHeight * scale) / 2;
    return Placement{scale, x > 0 ? x : 0, y > 0 ? y : 0};
}

Placement SurfacePlacement() {
    int w = kScreenWidth, h = kScreenHeight;
    if (window) SDL_GetWindowSize(window, &w, &h);
    return PictureIn(w, h);
}

// The renderer keeps the whole-number scale itself; on the window surface the
// presenting uses PictureIn.
void KeepWholeScaling() {
    if (renderer) {
        SDL_RenderSetLogicalSize(renderer, kScreenWidth, kScreenHeight);
        SDL_RenderSetIntegerScale(renderer, SDL_TRUE);
    }
    SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
}

}  // namespace

bool OpenWindow(int scale, std::string& reason) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
        reason = "DISPLAY is not set";
        return false;
    }
    // The platform's own handlers end the program on SIGTERM and SIGINT; SDL's would
    // turn them into a close of the window, whose questions nobody is there to answer.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        reason = SDL_GetError();
        return false;
    }
    const int windowScale = scale > 0 ? scale : FittingScale();
    window = SDL_CreateWindow("ORB", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenWidth * windowScale, kScreenHeight * windowScale,
                              SDL_WINDOW_RESIZABLE);
    if (window) renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && !RendererHasGpu(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        // The window's own pixels, not SDL's renderer-backed stand-in for them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        surfaceMode = SDL_GetWindowSurface(window) != nullptr;
        if (!surfaceMode) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kScreenWidth, kScreenHeight);
    if (!texture && !surfaceMode) {
        reason = SDL_GetError();
        CloseWindow();
        return false;
    }
    KeepWholeScaling();
    SDL_ShowCursor(SDL_DISABLE);  // ORB draws its own cursor
    SDL_StartTextInput();
    return true;
}

void CloseWindow() {
    if (frame) SDL_FreeSurface(frame);
    frame = nullptr;
    surfaceMode = false;
    shownW = shownH = 0;
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}

void PumpWindow() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        int x = 0, y = 0;
        switch (e.type) {
            case SDL_QUIT:
                closeRequested = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) ForcePresent();
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) ForcePresent();
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
                break;
            case SDL_TEXTINPUT:
                PushText(e.text.text);
                break;
            case SDL_KEYDOWN:
                for (const KeyMapping& k : kKeyMap)
                    if (e.key.keysym.sym == k.key) PushLiveKey(k.code, k.scan);
                if (!(e.key.keysym.mod & KMOD_NUM))
                    for (const KeyMapping& k : kKeypadDigits)
                        if (e.key.keysym.sym == k.key) PushLiveKey(k.code, 0);
                break;
            case SDL_MOUSEMOTION:
                ToDevice(e.motion.x, e.motion.y, x, y);
                SetLivePointer(x, y);
                break;
            case SDL_MOUSEWHEEL: {
                // Natural scrolling reverses the sign; a notch is a notch either way.
                int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
                for (; notches > 0; --notches) PushLiveKey(0, kWheelUpScan);
                for (; notches < 0; ++notches) PushLiveKey(0, kWheelDownScan);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (!ButtonBit(e.button.button)) break;
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    liveButtonBits |= ButtonBit(e.button.button);
                else
                    liveButtonBits &= ~ButtonBit(e.button.button);
                ToDevice(e.button.x, e.button.y, x, y);
                QueueLiveButtons(liveButtonBits, x, y);
                break;
            default:
                break;
        }
    }
}

void PresentWindow(const uint32_t* rgb, int top, int bottom) {
    if (surfaceMode) {
        SDL_Surface* target = SDL_GetWindowSurface(window);
        if (!target) return;
        if (!frame || frame->pixels != rgb) {
            if (frame) SDL_FreeSurface(frame);
            frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(rgb), kScreenWidth,
                                                       kScreenHeight, 32, kScreenWidth * 4,
                                                       SDL_PIXELFORMAT_RGB888);
            if (!frame) return;
        }
        // The rows at the whole scale that fits the window, which may have been
        // resized meanwhile; a new size first clears the border around the picture.
        if (target->w != shownW || target->h != shownH) {
            SDL_FillRect(target, nullptr, 0);
            SDL_UpdateWindowSurface(window);
            shownW = target->w;
            shownH = target->h;
        }
        const Placement p = PictureIn(target->w, target->h);
        SDL_Rect src = {0, top, kScreenWidth, bottom - top + 1};
        SDL_Rect dst = {p.x, p.y + top * p.scale, kScreenWidth * p.scale,
                        (bottom - top + 1) * p.scale};
        if (p.scale == 1)
            SDL_BlitSurface(frame, &src, target, &dst);
        else
            SDL_BlitScaled(frame, &src, target, &dst);
        SDL_UpdateWindowSurfaceRects(window, &dst, 1);
        return;
    }
    if (!texture) return;
    SDL_Rect rows = {0, top, kScreenWidth, bottom - top + 1};
    SDL_UpdateTexture(texture, &rows, rgb + top * kScreenWidth, kScreenWidth * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void WaitWindowEvent(int timeoutMs) {
    SDL_WaitEventTimeout(nullptr, timeoutMs);
}

void WarpWindowPointer(int x, int y) {
    if (!window) return;
    // The middle of the screen pixel, wherever resizing has put the picture.
    int wx = 0, wy = 0;
    if (renderer) {
        SDL_RenderLogicalToWindow(renderer, x + 0.5f, y + 0.5f, &wx, &wy);
    } else {
        const Placement p = SurfacePlacement();
        wx = p.x + x * p.scale + p.scale / 2;
        wy = p.y + y * p.scale + p.scale / 2;
    }
    SDL_WarpMouseInWindow(window, wx, wy);
}

uint64_t WindowTicksMs() {
    return SDL_GetTicks64();
}

void SleepWindowMs(int ms) {
    SDL_Delay(static_cast<Uint32>(ms));
}

bool DisplayShowsHeadlessRuns() {
    return false;
}

void YieldToDisplay() {}

int WindowDoubleClickMs() {
    const char* hint = SDL_GetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
    int ms = hint && *hint ? std::atoi(hint) : 0;
    return ms > 0 ? ms : 500;  // SDL's own default on X11 and Wayland
}

}  // namespace orb
