#pragma once
// The font dialog of the main window: face, style, size and effects, in the
// manner of the classic Windows font dialog. Bold and italic are offered for
// every face, as the glyph font can embolden and slant any outline; faces
// are those fontconfig knows as outline fonts (the glyph font cannot use
// bitmap faces). A face typed into the name box need not be in the list, so
// the aliased Windows names ("ＭＳ Ｐ明朝") can be kept or chosen again.

#include <QDialog>
#include <QFont>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace rimtext {

// Lets the window show the alias file's Windows faces ("ＭＳ Ｐ明朝") in the
// faces they stand for, as Qt's font substitutes. Call once, after the
// application object exists.
void InstallFontAliasSubstitutes();

class TFontDialog final : public QDialog {
    Q_OBJECT
public:
    explicit TFontDialog(const QFont& initial, QWidget* parent = nullptr);

    void setCurrentFont(const QFont& font);
    QFont currentFont() const;
    // The font of the last accepted run.
    QFont selectedFont() const { return selected_; }

    QLineEdit* FaceEdit() const { return faceEdit_; }
    QListWidget* FaceList() const { return faceList_; }
    QListWidget* StyleList() const { return styleList_; }
    QLineEdit* SizeEdit() const { return sizeEdit_; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillFaces();
    void SelectFaceInList(const QString& face);
    void UpdateSample();

    QLineEdit* faceEdit_;
    QListWidget* faceList_;
    QListWidget* styleList_;
    QLineEdit* sizeEdit_;
    QListWidget* sizeList_;
    QCheckBox* strikeOut_;
    QCheckBox* underline_;
    QLabel* sample_;
    QPushButton* ok_;
    QFont selected_;
    bool facesFilled_ = false;
};

}  // namespace rimtext
