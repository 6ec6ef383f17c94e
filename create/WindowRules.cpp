#include "create/WindowRules.h"

#include <filesystem>
#include <system_error>

#include "base/UserError.h"
#include "create/CadMode.h"
#include "create/CreateCommand.h"
#include "host/HostCad.h"

namespace rimtext {

namespace {

#if defined(_WIN32)
// Windows finds the host CAD by its ProgID, a setting.
constexpr char kOtherHostHint[] =
    "BricsCAD 以外のホスト CAD (AutoCAD など) を使うときは, 設定ファイル (rimtext.ini) の [Host] の ProgID を"
    "そのホスト CAD のものにしてください (README の \"Windows\").";
#else
constexpr char kOtherHostHint[] =
    "代わりのホスト CAD は rimtext-host DRAWING.dxf で起動できます (README の \"CAD mode and the host CAD\").";
#endif
constexpr char kNoHostHint[] =
    "ホスト CAD がないときは, 「DXFOUT」にチェックを入れると袋文字を DXF ファイルに書き出せます. ";
// In DXF mode only 変換 asks for the host: it picks its TEXT in the host's
// drawing, so a DXF file is no way round a missing host there.
constexpr char kConvertNeedsHostHint[] =
    "「変換」はホスト CAD の図面から TEXT を選んで変換するので, 「DXFOUT」にチェックがあっても起動中のホスト CAD "
    "が要ります. ";

}  // namespace

bool IsNumericFieldCharacter(char16_t character) {
    return (character >= u'0' && character <= u'9') || character == u'.' || character == u'-' || character == 8;
}

const char* CreateButtonCaption(OutputMode mode) { return mode == OutputMode::Dxf ? kDxfCaption : kCreateCaption; }

OutputMode ModeOfDxfBox(bool ticked) { return ticked ? OutputMode::Dxf : OutputMode::Cad; }

std::optional<bool> HatchBoxAfterNoOutlineClick(bool noOutlineTicked) {
    if (noOutlineTicked) return true;
    return std::nullopt;
}

std::optional<bool> NoOutlineBoxAfterHatchClick(bool hatchTicked) {
    if (!hatchTicked) return false;
    return std::nullopt;
}

std::optional<std::string> CreateEndMessage(const CreateResult& result) {
    switch (result.end) {
    case CreateEnd::Written: {
        std::error_code ignored;
        if (std::filesystem::exists(result.file, ignored)) return std::string(kDxfCreatedMessage);
        return std::nullopt;
    }
    case CreateEnd::NotInserted:
        return LetteringNotInsertedMessage(result.file, result.forConversion);
    case CreateEnd::HostNotRunning:
        return HostNotRunningMessage(result.file);
    case CreateEnd::FileMissing:
        return std::string(kDxfFailedMessage);
    case CreateEnd::NothingWritten:
        if (result.nothingDrawn) return std::string(kNothingDrawnMessage);
        return std::nullopt;
    case CreateEnd::Cancelled:
    case CreateEnd::Inserted:
        break;
    }
    return std::nullopt;
}

std::string HandlerErrorMessage(std::exception_ptr error, OutputMode mode) {
    try {
        std::rethrow_exception(error);
    } catch (const HostNotRegistered& notRegistered) {
        // A fresh start is in CAD mode; without a host CAD the user needs
        // the way to a file, unless the file is what the window makes already.
        return std::string(notRegistered.what()) + "\n\n" +
               (mode == OutputMode::Dxf ? kConvertNeedsHostHint : kNoHostHint) + kOtherHostHint;
    } catch (const std::exception& other) {
        return UserMessageOf(other);
    } catch (...) {
        return UnknownErrorMessage();
    }
}

bool CommandTurns::Begin() {
    if (busy_) return false;
    busy_ = true;
    return true;
}

bool CommandTurns::End() {
    busy_ = false;
    return closeRequested_;
}

bool CommandTurns::MayClose() {
    if (!busy_) return true;
    closeRequested_ = true;
    return false;
}

HostConnector& WindowHost::Host() {
    if (given_ != nullptr) return *given_;
    if (!owned_ && connect_) owned_ = connect_(progId_);
    return owned_ ? *owned_ : notRunning_;
}

}  // namespace rimtext
