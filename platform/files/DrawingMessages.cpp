/*
 * Builds the Japanese text of each refusal and throws it as a UserError. Every text but the
 * backup's starts with Named, and those about a path that cannot be read as a drawing go through
 * NotADrawing. None of the Throw functions returns, so a caller needs no code after the call.
 */
#include "platform/files/DrawingMessages.h"

#include "base/UserError.h"

namespace rimtext {

namespace {

std::string Named(const std::filesystem::path& path) { return "図面 '" + path.string() + "'"; }

[[noreturn]] void NotADrawing(const std::filesystem::path& path, const std::string& what) {
    throw UserError(Named(path) + what);
}

}  // namespace

void ThrowNotARegularFile(const std::filesystem::path& path, NotADrawingKind kind) {
    constexpr char kAskForDxf[] = " (DXF ファイルを指定してください)";
    switch (kind) {
    // The cases need no break: NotADrawing never returns, so none falls into the next.
    case NotADrawingKind::Folder:
        NotADrawing(path, std::string(" はフォルダです") + kAskForDxf);
    case NotADrawingKind::Fifo:
        NotADrawing(path, std::string(" は名前付きパイプ (FIFO) です") + kAskForDxf);
    case NotADrawingKind::Socket:
        NotADrawing(path, std::string(" はソケットです") + kAskForDxf);
    case NotADrawingKind::Device:
        NotADrawing(path, std::string(" はデバイスです") + kAskForDxf);
    // Leaves the switch for the general wording below, which also serves a value outside the
    // enumerators.
    case NotADrawingKind::Other:
        break;
    }
    NotADrawing(path, std::string(" は普通のファイルではありません") + kAskForDxf);
}

void ThrowDrawingMissing(const std::filesystem::path& path, bool throughLink) {
    if (throughLink) NotADrawing(path, " がありません (リンクの先にファイルがありません)");
    NotADrawing(path, " がありません (DXF ファイルを指定してください)");
}

void ThrowDrawingLinkLoop(const std::filesystem::path& path) {
    NotADrawing(path, " はシンボリックリンクが循環していて, ファイルにたどり着けません");
}

void ThrowDrawingUnreadable(const std::filesystem::path& path, const std::string& reason) {
    NotADrawing(path, " を読めません (" + reason + ")");
}

void ThrowDrawingChangedMeanwhile(const std::filesystem::path& path) {
    // The text says that nothing was written, so this must be thrown before any file is replaced.
    throw UserError(Named(path) +
                    " は変換している間にほかのプログラムに変更されました. 何も書き込んでいません "
                    "(図面を確かめて, もう一度実行してください)");
}

void ThrowDrawingNotWritable(const std::filesystem::path& path, const std::string& reason) {
    // The reason stands directly between "は" and the full stop, so it has to complete the sentence
    // without punctuation of its own.
    throw UserError(Named(path) + " は" + reason +
                    ". 何も書き込んでいません (書き込めるようにするか, -o で別のファイルに書き出してください)");
}

void ThrowBackupImpossible(const std::filesystem::path& backup, const std::string& reason) {
    throw UserError("図面のバックアップ '" + backup.string() + "' を作れません (" + reason +
                    "). 図面は書き換えていません");
}

}  // namespace rimtext
