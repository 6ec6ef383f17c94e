// What a chosen face means alike on every system, and the messages of a
// face that cannot be had: each twin's library compiles this file as its
// own.
#include <atomic>
#include <string>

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

bool NamesFontFile(const std::string& face) {
    const std::size_t dot = face.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = face.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "otc";
}

}  // namespace rimtext
