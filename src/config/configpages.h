#pragma once
// The configuration dialog (TConfigPages, "Configuration"): four pages of
// options, colours, fonts, skins, programs and directories.
//
// It edits a copy of the settings. Display changes (fonts, colours, symbols,
// skins) reach the panels at once through the host and are taken back by
// Cancel; everything else reaches the settings only with OK. ConfigCommand
// opens it and does the main window's work after it closes.

#include "ui/userinterface.h"
#include "config/configlogic.h"
#include "mainform/settings.h"

#include <QDialog>
#include <QFont>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace zx {
class ConfigHost;
}

namespace zx::config {

class SkinEngine;

class TConfigPages : public QDialog {
    Q_OBJECT
public:
    TConfigPages(ConfigHost& host, SkinEngine& skins, UserInterface& ui, QWidget* parent = nullptr);

    // The platform's common dialogs; tests replace them.
    std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)> chooseColor;
    std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)> chooseFont;
    std::function<QString(const QString& current, QWidget* parent)> chooseProgram;
    std::function<QString(const QString& current, QWidget* parent)> chooseDirectory;

    // The settings as edited so far (display values as shown).
    const Settings& edited() const { return edit_; }

    QTabWidget* pages = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // General
    QCheckBox* ForgetBox = nullptr;
    QLineEdit* MinutesEdit = nullptr;
    QToolButton* MinutesUp = nullptr;
    QToolButton* MinutesDown = nullptr;
    // Display
    QRadioButton* SymbolsNone = nullptr;
    QRadioButton* SymbolsSimple = nullptr;
    QRadioButton* SymbolsTheme = nullptr;
    QCheckBox* SkinsBox = nullptr;
    QListWidget* SkinList = nullptr;
    QPushButton* RetabButton = nullptr;
    // Fonts and Colors
    QLabel* FontLabel = nullptr;
    QPushButton* FontButton = nullptr;
    QLabel* BackgroundSwatch = nullptr;
    QPushButton* BackgroundButton = nullptr;
    QLabel* BarPreview = nullptr;
    QPushButton* BarButton = nullptr;
    QLabel* BarTextPreview = nullptr;
    QPushButton* BarTextButton = nullptr;
    QListWidget* TextColorList = nullptr;
    QPushButton* TextColorButton = nullptr;
    QCheckBox* TagSameBox = nullptr;
    QLabel* TagColorLabel = nullptr;
    QLabel* TagSwatch = nullptr;
    QPushButton* TagButton = nullptr;
    QPushButton* DefaultsButton = nullptr;
    // Programs and Directories, in the order of the page.
    QLineEdit* Fields[7] = {};
    QToolButton* BrowseButtons[7] = {};

    // A check box of the General or Display page by its setting name
    // ("MouseTrails", "hints", ...).
    QCheckBox* settingBox(const QString& settingName) const;

protected:
    void accept() override;
    void reject() override;

private:
    void buildGeneral();
    void buildDisplay();
    void buildFonts();
    void buildPrograms();
    void loadFromSettings();
    void liveChanged();
    void applyFont(const QFont& f);
    void refreshColors();
    void fillTextColorList();
    void arrowClicked(bool up);
    void changeSlot(int slot);
    void skinChosen(int row);
    void skinsSwitched(bool on);
    void setDefaults();
    void applyOwnHints(bool on);
    QPushButton* changeButton(const QString& name);

    ConfigHost& host_;
    SkinEngine& skins_;
    UserInterface& ui_;
    Settings edit_;       // what the dialog shows and edits
    Settings original_;   // the display values to put back on Cancel
    QList<QPair<QCheckBox*, const SettingBox*>> boxes_;
    bool loading_ = false;
};

}  // namespace zx::config
