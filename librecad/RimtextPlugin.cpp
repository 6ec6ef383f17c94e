#include "librecad/RimtextPlugin.h"

#include "librecad/LetteringDialog.h"
#include "librecad/PluginCommands.h"
#include "platform/fonts/GlyphFont.h"

namespace rimtext {

RimtextPlugin::RimtextPlugin() {
    // LibreCAD's executable lies far from an installed Rimtext: the alias
    // file of the Windows faces is found from the prefix the plugin was
    // installed with as well.
    AddFontAliasCandidate(RIMTEXT_INSTALLED_ALIAS_FILE);
    // The plugin's face is chosen in its dialog, not with a font button.
    SetFaceChoiceHint(kPluginFaceChoiceHint);
}

QString RimtextPlugin::name() const { return QStringLiteral("Rimtext"); }

PluginCapabilities RimtextPlugin::getCapabilities() const {
    PluginCapabilities capabilities;
    for (const char* entry : {kCreateEntry, kConvertTextEntry, kConvertAllEntry})
        capabilities.menuEntryPoints << PluginMenuLocation(QStringLiteral("plugins_menu"), QString::fromUtf8(entry));
    return capabilities;
}

void RimtextPlugin::execComm(Document_Interface* document, QWidget* parent, QString command) {
    if (document == nullptr) return;
    RunPluginCommand(command, *document, parent);
}

}  // namespace rimtext
