// The messages of a face that cannot be had, alike on every system: each
// twin's library compiles this file as its own.
#include <atomic>

#include "platform/fonts/GlyphFont.h"

namespace rimtext {

namespace {

// How the running program lets its user choose a face; the window's unless
// the program says otherwise (SetFaceChoiceHint).
std::atomic<const char*> faceChoiceHint{kWindowFaceChoiceHint};

}  // namespace

void SetFaceChoiceHint(const char* hint) { faceChoiceHint.store(hint); }

std::string UnknownFaceMessage(const std::string& face) {
    return "フォント '" + face + "' はこのコンピュータにありません (" + faceChoiceHint.load() + ")";
}

std::string EmptyFaceMessage() { return std::string("フォント名が空です (") + faceChoiceHint.load() + ")"; }

}  // namespace rimtext
