// The browser's display backend: the page's canvas in place of the desktop window,
// the page's input events in place of the desktop's, PNG files through the browser's
// own canvas encoder. ORB's blocking waits stay blocking calls; underneath, ASYNCIFY
// unwinds the program and gives the page its turn (emscripten_sleep), so the event
// loop above knows nothing of the browser. The page (web/page.js) keeps the event
// queue and the canvas in `Module.orbWeb`.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/window.h"

// ---- The page's side ----------------------------------------------------------------

// 1 when the page has a canvas for ORB.
EM_JS(int, orb_web_open, (), { return Module.orbWeb && Module.orbWeb.open() ? 1 : 0; });
// The run is over: the page shows that and keeps the working folder.
EM_JS(void, orb_web_close, (), {
    if (Module.orbWeb) Module.orbWeb.close();
});
// The next input event: 0 none, 1 key (code, scan), 2 buttons (bits, x, y), 3 pointer
// motion (x, y), 4 the canvas needs the whole picture again.
EM_JS(int, orb_web_take_event, (int* out), {
    var e = Module.orbWeb.events.shift();
    if (!e) return 0;
    HEAP32[out >> 2] = e[1];
    HEAP32[(out >> 2) + 1] = e[2];
    HEAP32[(out >> 2) + 2] = e[3];
    return e[0];
});
EM_JS(void, orb_web_present, (const uint32_t* rgb, int top, int bottom),
      { Module.orbWeb.present(HEAPU32, rgb >> 2, top, bottom); });
// Resolves when an input event arrives or ms pass.
EM_ASYNC_JS(void, orb_web_wait, (int ms), { await Module.orbWeb.wait(ms); });
// Encodes through a canvas of the picture's size: the PNG file's bytes in a block of
// the program's memory (freed by the caller), their count in *size; 0 when it fails.
EM_JS(uint8_t*, orb_web_encode_png, (int w, int h, int channels, const uint8_t* px, int* size), {
    try {
        var canvas = document.createElement('canvas');
        canvas.width = w;
        canvas.height = h;
        var context = canvas.getContext('2d');
        var image = context.createImageData(w, h);
        var d = image.data;
        for (var i = 0, n = w * h; i < n; ++i) {
            var s = px + i * channels;
            d[4 * i] = HEAPU8[s];
            d[4 * i + 1] = HEAPU8[s + (channels == 3 ? 1 : 0)];
            d[4 * i + 2] = HEAPU8[s + (channels == 3 ? 2 : 0)];
            d[4 * i + 3] = 255;
        }
        context.putImageData(image, 0, 0);
        var text = atob(canvas.toDataURL('image/png').split(',')[1]);
        var out = _malloc(text.length);
        if (!out) return 0;
        for (var j = 0; j < text.length; ++j) HEAPU8[out + j] = text.charCodeAt(j);
        HEAP32[size >> 2] = text.length;
        return out;
    } catch (e) {
        return 0;
    }
});

namespace orb {

namespace {

enum WebEvent { kNoEvent = 0, kKeyEvent = 1, kButtonEvent = 2, kMotionEvent = 3, kRedrawEvent = 4 };

// Long computations poll the input; the page gets its turn this often meanwhile, so
// it keeps painting and taking input as the desktop window keeps answering.
constexpr uint64_t kPageTurnMs = 50;
uint64_t lastPageTurn = 0;
// Set while the page calls into the program asleep in its event wait: the call runs
// to its end without sleeping (a second sleep cannot be taken inside the first).
bool calledFromPage = false;

void TakePageTurn() {
    if (calledFromPage) return;
    lastPageTurn = WindowTicksMs();
    emscripten_sleep(0);
}

// The browser's file system starts with every permission masked (umask 0777), so a
// new file would be made unreadable; files are made as on a desktop (umask 022), in
// the editor and in the page's batch runs alike.
const mode_t kDesktopUmask = umask(022);

// Where the program is, for finding its data files: /orb-bundle/bin, with the data in
// share/orb beside it (cmake/web.cmake puts them there), as on an installed desktop.
const int kProgramLink = symlink("/orb-bundle/bin/orb", "/proc/self/exe");

}  // namespace

bool OpenWindow(int, std::string& reason) {
    if (orb_web_open()) return true;
    reason = "the page has no canvas for ORB";
    return false;
}

void CloseWindow() {
    orb_web_close();
}

void PumpWindow() {
    int e[3];
    for (int kind = orb_web_take_event(e); kind != kNoEvent; kind = orb_web_take_event(e)) {
        switch (kind) {
            case kKeyEvent:
                PushLiveKey(e[0], e[1]);
                break;
            case kButtonEvent:
                QueueLiveButtons(e[0], e[1], e[2]);
                break;
            case kMotionEvent:
                SetLivePointer(e[0], e[1]);
                break;
            case kRedrawEvent:
                ForcePresent();
                break;
            default:
                break;
        }
    }
    if (WindowTicksMs() - lastPageTurn >= kPageTurnMs) TakePageTurn();
}

void PresentWindow(const uint32_t* rgb, int top, int bottom) {
    orb_web_present(rgb, top, bottom);
}

void WaitWindowEvent(int timeoutMs) {
    if (calledFromPage) return;
    orb_web_wait(timeoutMs);
    lastPageTurn = WindowTicksMs();
}

// A page cannot move the user's pointer: ORB's own cursor moves, and the next
// motion of the mouse takes it back to the pointer.
void WarpWindowPointer(int, int) {}

uint64_t WindowTicksMs() {
    return static_cast<uint64_t>(emscripten_get_now());
}

int WindowDoubleClickMs() {
    return 500;
}

void SleepWindowMs(int ms) {
    if (calledFromPage) return;
    emscripten_sleep(static_cast<unsigned>(ms));
    lastPageTurn = WindowTicksMs();
}

bool DisplayShowsHeadlessRuns() {
    return true;
}

void YieldToDisplay() {
    TakePageTurn();
}

bool EncodePng(int width, int height, int channels, const uint8_t* pixels, std::string& bytes) {
    int size = 0;
    uint8_t* encoded = orb_web_encode_png(width, height, channels, pixels, &size);
    if (!encoded) return false;
    bytes.assign(reinterpret_cast<const char*>(encoded), static_cast<size_t>(size));
    std::free(encoded);
    return true;
}

}  // namespace orb

// The page is being closed (web/page.js, pagehide) while the program waits for input.
// No question can be asked any more: a changed drawing is written beside the layout
// as NAME.recovered.ORB, as when the desktop program is ended by the system, and the
// next start says so. The program never wakes from its wait afterwards.
extern "C" EMSCRIPTEN_KEEPALIVE void orb_web_page_closing() {
    orb::calledFromPage = true;
    orb::DisplayClosing();
    orb::calledFromPage = false;
}
