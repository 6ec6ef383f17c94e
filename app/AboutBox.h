#pragma once
// The about box: product name, version and the program picture.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace rimtext {

class TAboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace rimtext
