// The small modal dialogs every command uses: the event wait shared by all dialogs,
// the quit confirmation, the Yes/No/Abort question box, the one-line text editor and
// its framed input box, and the parser that turns such a text into a bounded number.
// Each dialog (except InputBox, whose callers do it) saves the screen, draws itself,
// waits, restores the screen and returns its answer. Escape always means cancel.
#pragma once

#include <cstdint>
#include <string>

namespace orb {

// Answers of AskMessage.
enum MessageAnswer : int16_t { kAnswerNo = 0, kAnswerYes = 1, kAnswerAbort = 2 };

// Fixed boxes (screen pixels, y up).
struct DialogBox {
    int16_t x1, y1, x2, y2;
};
extern const DialogBox quitBox;     // 5, 369 - 295, 459, no title
extern const DialogBox messageBox;  // 90, 229 - 490, 359, titled "Message"

// Every dialog first takes the cursor and the rubber band off the screen and puts
// them back when it closes; HideCursors returns the band kind to give ShowCursors.
int16_t HideCursors();
void ShowCursors(int16_t band);

// Reads events until a button release, Enter, space, Escape, a letter, "+" or "-";
// keypad digits and cursor keys move the cursor meanwhile, "i" prints the screen.
// ok is false when Escape ended the wait.
void WaitDialogEvent(uint8_t& code, uint8_t& scan, bool& ok);

// The two questions below answer nothing that was typed or clicked before they
// appeared or within the double-click time after (DoubleClickMs): that input is
// dropped, and a release answers only after its own press. They put ORB's cursor on
// Yes but leave the desktop's pointer where it is.
//
// "Quit ?" with Yes and No: Escape and No answer no, every other ending answers yes.
// On yes the screen is left as it is (the program is about to stop).
bool AskQuit();
// Two lines with Yes, No and Abort; returns a MessageAnswer. Y, N and A answer by
// their letter, Escape gives abort; Enter, space or a click answer by the button
// under the cursor (abort off the buttons). Every other key is ignored.
int16_t AskMessage(const std::string& line1, const std::string& line2);

// Edits a line of at most maxLen characters (codes 32..125) at (x, y) relative to the
// origin, appending and deleting at the end only. Enter or a button release accepts,
// Escape cancels; an empty result counts as cancelled. The origin is kept.
void EditLine(int16_t x, int16_t y, int16_t maxLen, const std::string& initial, std::string& result,
              bool& ok);
// The code of the event that ended the last EditLine (Enter, a release, Escape): a
// field ended by Enter is confirmed as by its dialog's OK.
extern uint8_t editLineEnd;
// A framed prompt and field relative to the current origin, never leaving the screen
// on the left; does not save or restore the screen.
void InputBox(int16_t maxLen, const std::string& prompt, const std::string& initial,
              std::string& result, bool& ok);

// Decimal text to a number within min..max: blanks around it are ignored, one
// leading "+" is skipped, a "-" anywhere negates, an empty text gives def. Any other
// character gives def with ok false; a value out of bounds is clamped with ok false.
void ParseNumber(const std::string& text, double& value, double min, double max, double def,
                 bool& ok);

}  // namespace orb
