#include "create/CadMode.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>

#include "base/Paths.h"
#include "base/ScopeExit.h"
#include "base/UserError.h"
#include "base/Utf.h"

namespace rimtext {

namespace {

constexpr int kIdlePollMilliseconds = 200;

void WaitUntilIdle(HostApplication& application, HostUi& ui) {
    // No limit on the number of polls while the host answers: the user may
    // take as long as they like over the insertion point. A host that stops
    // answering makes the transport throw instead.
    ui.Sleep(kIdlePollMilliseconds);
    while (!application.GetState()->IsQuiescent()) ui.Sleep(kIdlePollMilliseconds);
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

std::filesystem::path CadModeDxfPath(const std::filesystem::path& executablePath) {
    return WithExtension(executablePath, ".dxf");
}

void CadSession::Obtain(HostConnector& host) {
    if (Held()) return;
    application = host.GetApplication();
    document = application->ActiveDocument();
}

std::u16string StripLayerQuotes(const std::u16string& layer) {
    if (layer.find(u'"') == std::u16string::npos) return layer;
    if (layer.size() < 2) return std::u16string();
    return layer.substr(1, layer.size() - 2);
}

std::string FormatHostNumber(long double value) {
    if (value == 0.0L || !std::isfinite(value)) return "0";
    // Round to 15 significant digits first; the notation follows from the
    // rounded value's exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string scientific(buffer, result.ptr);
    const std::size_t ePos = scientific.find('e');
    const bool negative = scientific[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (scientific[i] != '.') digits.push_back(scientific[i]);
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits;
                out.append(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += '.';
                out += digits.substr(intDigits);
            }
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return out;
}

void CheckHostCommandPath(const std::u16string& path) {
    // The path travels inside double quotes on the host's command line: a
    // quote would end it early and a control character would end the
    // input, so the rest of the path would run as commands in the drawing.
    for (char16_t unit : path) {
        if (unit == u'"' || unit < u' ' || unit == 0x7F) {
            throw UserError("CAD モードのファイル '" + Utf16ToUtf8(path) +
                            "' のパスに \" または制御文字が含まれているため, ホスト CAD に渡せません. "
                            "プログラムを別のフォルダに置いてください");
        }
    }
}

std::u16string InteractiveInsertCommand(const std::u16string& path) {
    return u"-INSERT \"*" + path + u"\"\r" + u"S 1 R 0\r";
}

std::u16string ConversionInsertCommand(const std::u16string& path, long double x, long double y,
                                       double rotationDegrees) {
    return u"-INSERT \"*" + path + u"\"\r" + Ascii(FormatHostNumber(x)) + u"," + Ascii(FormatHostNumber(y)) + u"\r1\r" +
           Ascii(FormatHostNumber(rotationDegrees)) + u"\r";
}

std::filesystem::path CadFileLockPath(const std::filesystem::path& cadFile) {
    std::filesystem::path lockFile = cadFile;
    lockFile += ".lock";
    return lockFile;
}

std::string LetteringNotInsertedMessage(const std::filesystem::path& cadFile, bool textKept) {
    return "袋文字が図面に入りませんでした (ホスト CAD が " + cadFile.string() + " を挿入しませんでした). " +
           (textKept ? "元の TEXT は消さずに残しました. " : "");
}

std::string HostNotRunningMessage(const std::filesystem::path& cadFile) {
    return "ホスト CAD が起動していないので, 袋文字は図面に入れていません. ファイル " + cadFile.string() +
           " に書きました. ";
}

std::optional<std::u16string> ChooseCadLayer(bool fromConversion, HostConnector& host, CadSession& session,
                                             const std::filesystem::path& cadFile, const LockTaker& lockTaker) {
    // The turn is taken once the host's registration has been checked (a
    // run that fails there leaves nothing behind) and before any host object
    // is held, so that a run waiting for its turn holds no connection.
    const bool running = !fromConversion && host.IsCadRunning();
    if (!session.fileLock && lockTaker) session.fileLock = lockTaker(CadFileLockPath(cadFile));
    if (fromConversion) return std::nullopt;
    if (!running) return u"0";
    session.Obtain(host);
    return StripLayerQuotes(session.document->GetVariable(u"CLAYER"));
}

CreateResult InsertIntoCad(const std::filesystem::path& cadFile, const std::optional<ConversionPlacement>& conversion,
                           HostConnector& host, CadSession& session, HostUi& ui) {
    CreateResult result{CreateEnd::HostNotRunning, cadFile, conversion.has_value()};
    if (!host.IsCadRunning()) return result;
    std::error_code ignored;
    if (!std::filesystem::exists(cadFile, ignored)) {
        result.end = CreateEnd::FileMissing;
        return result;
    }
    const std::u16string path = Utf8ToUtf16(cadFile.string());
    CheckHostCommandPath(path);
    // The host may cancel the insertion (the user pressed Escape, a file it
    // cannot read, a layer name it refuses) and still report itself idle:
    // only a model space that grew shows that the lettering is there.
    if (!conversion) {
        ui.MinimizeMainWindow();
        // A failing host must not leave the user without the window.
        ScopeExit restore([&ui] { ui.RestoreMainWindow(); });
        session.Obtain(host);
        ui.BringWindowToForeground(session.application->MainWindowHandle());
        const std::int32_t entitiesBefore = session.document->ModelSpaceCount();
        session.application->SendCommand(InteractiveInsertCommand(path));
        WaitUntilIdle(*session.application, ui);
        result.end =
            session.document->ModelSpaceCount() > entitiesBefore ? CreateEnd::Inserted : CreateEnd::NotInserted;
        return result;
    }
    // The conversion minimised the window and restores it itself.
    session.Obtain(host);
    ui.BringWindowToForeground(session.application->MainWindowHandle());
    const std::int32_t entitiesBefore = session.document->ModelSpaceCount();
    session.application->SendCommand(
        ConversionInsertCommand(path, conversion->insertX, conversion->insertY, conversion->rotationDegrees));
    WaitUntilIdle(*session.application, ui);
    if (session.document->ModelSpaceCount() <= entitiesBefore) {
        result.end = CreateEnd::NotInserted;
        return result;
    }
    result.end = CreateEnd::Inserted;
    try {
        if (auto object = session.document->ObjectForId(conversion->objectId)) object->AsEntity()->Erase();
    } catch (const std::exception&) {
        // The TEXT may already be gone or locked; the lettering is in place
        // either way.
    }
    return result;
}

}  // namespace rimtext
