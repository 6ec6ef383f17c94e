#pragma once
// The plugin object that LibreCAD loads from its plugin folders: its name,
// its menu entries and the command behind each.

#include <QObject>
#include <QString>

#include "qc_plugininterface.h"

namespace rimtext {

class RimtextPlugin final : public QObject, public QC_PluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LC_DocumentInterface_iid FILE "rimtext.json")
    Q_INTERFACES(QC_PluginInterface)

public:
    RimtextPlugin();
    QString name() const override;
    PluginCapabilities getCapabilities() const override;
    void execComm(Document_Interface* document, QWidget* parent, QString command) override;
};

}  // namespace rimtext
