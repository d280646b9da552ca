// The configuration dialog's four pages and what each control changes.
#include "config/configpages.h"

#include "config/confighost.h"
#include "config/skinengine.h"
#include "ui/programdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx::config {

namespace {

// The hint is kept as a dynamic property instead of a tooltip, and applyOwnHints turns it into a
// tooltip or clears it; a null hint sets no property, so that widget is skipped.
void setHint(QWidget* w, const char* hint)
{
    if (hint)
        w->setProperty("hint", QString::fromUtf8(hint));
}

// The slot must be a valid index into the colour table; the stored value is converted to a QColor.
QColor slotColor(const Settings& s, int slot) { return ColorTable::toQColor(s.colors.c[size_t(slot)]); }

void paintSwatch(QLabel* l, const QColor& c)
{
    l->setAutoFillBackground(true);
    // A style sheet paints the swatch, so calling this again with a new colour replaces the old
    // one.
    l->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080;").arg(c.name()));
}

// The file-type list: each entry in its own colour on the list background;
// the entry with the focus black on the highlight bar colour.
class TypeColorDelegate : public QStyledItemDelegate {
public:
    // The delegate keeps a reference to the dialog's edit_, so each repaint shows the colours
    // being edited without rebuilding the items.
    TypeColorDelegate(const Settings& s, QListWidget* list) : QStyledItemDelegate(list), s_(s), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        // The slot comes from the UserRole data that fillTextColorList stores on each item.
        const int slot = index.data(Qt::UserRole).toInt();
        // The focus look follows the list's current index, not the selection state.
        const bool focus = list_->currentIndex() == index;
        p->fillRect(opt.rect, focus ? slotColor(s_, kSlotHighlightBar) : slotColor(s_, kSlotBackground));
        p->setPen(focus ? QColor(Qt::black) : slotColor(s_, slot));
        p->setFont(opt.font);
        p->drawText(opt.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        // The width is nominal; the row height is the font's height plus 4 pixels.
        return QSize(100, QFontMetrics(opt.font).height() + 4);
    }

private:
    const Settings& s_;
    QListWidget* list_;
};

}  // namespace

// edit_ receives every live change and goes to the host through applyDisplay; original_ supplies
// the display settings that reject puts back.
TConfigPages::TConfigPages(ConfigHost& host, SkinEngine& skins, UserInterface& ui, QWidget* parent)
    : QDialog(parent), host_(host), skins_(skins), ui_(ui), edit_(host.settings()), original_(host.settings())
{
    setObjectName(QStringLiteral("ConfigPages"));
    setWindowTitle(QStringLiteral("Configuration"));

    // All four choosers are replaceable functions; an empty optional or an empty string means the
    // user cancelled, and callers then change nothing.
    chooseColor = [](const QColor& initial, QWidget* parent) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(initial, parent);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };
    chooseFont = [](const QFont& initial, QWidget* parent) -> std::optional<QFont> {
        bool ok = false;
        // The non-native font dialog is requested explicitly.
        const QFont f = QFontDialog::getFont(&ok, initial, parent, QString(), QFontDialog::DontUseNativeDialog);
        if (!ok)
            return std::nullopt;
        return f;
    };
    chooseProgram = [](const QString& current, QWidget* parent) {
        return selectProgram(parent, QString(), current);
    };
    chooseDirectory = [](const QString& current, QWidget* parent) {
        // With an empty field the directory chooser starts on the desktop.
        const QString start =
            current.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : current;
        return QFileDialog::getExistingDirectory(parent, QString(), start);
    };

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    // The build order sets the tab order, and it also fills boxes_ with the General boxes before
    // the Display boxes.
    buildGeneral();
    buildDisplay();
    buildFonts();
    buildPrograms();

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setProperty("hint", QStringLiteral("Accept any changes made"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setProperty("hint", QStringLiteral("Ignore any changes made"));
    HelpButton = new QPushButton(QStringLiteral("&Help"), this);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    HelpButton->setAutoDefault(false);
    CancelButton->setAutoDefault(false);
    connect(OKButton, &QPushButton::clicked, this, &TConfigPages::accept);
    connect(CancelButton, &QPushButton::clicked, this, &TConfigPages::reject);
    // Help opens at topic 3 through the host.
    connect(HelpButton, &QPushButton::clicked, this, [this] { host_.showHelp(3); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addWidget(HelpButton);
    auto* top = new QVBoxLayout(this);
    top->addWidget(pages, 1);
    top->addLayout(buttons);

    // Showing the Fonts page rebuilds the file-type list, so it reflects the current font and
    // background colour.
    connect(pages, &QTabWidget::currentChanged, this, [this](int i) {
        if (pages->widget(i)->objectName() == QLatin1String("FontsPage"))
            fillTextColorList();
    });
    // The list follows skin changes made outside the dialog, but only while skins are enabled;
    // loading_ stops skinChosen from re-applying the skin and overwriting edit_'s colours.
    connect(&skins_, &SkinEngine::skinChanged, this, [this](const QString& name) {
        if (!SkinsBox->isChecked())
            return;
        const QString entry = skinListName(name);
        for (int r = 0; r < SkinList->count(); ++r)
            if (SkinList->item(r)->text() == entry && SkinList->currentRow() != r) {
                loading_ = true;
                SkinList->setCurrentRow(r);
                loading_ = false;
            }
    });

    // Loading comes after every page is built, because it sets every control; the dialog then
    // opens on the first tab.
    loadFromSettings();
    pages->setCurrentIndex(0);
}

// autoDefault is off, so Enter on the page reaches the OK button instead of a Change button.
QPushButton* TConfigPages::changeButton(const QString& name)
{
    auto* b = new QPushButton(QStringLiteral("Change"), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Finds a box by its stored setting name: first the table-driven boxes, then the three boxes built
// by hand; unknown names give nullptr.
QCheckBox* TConfigPages::settingBox(const QString& settingName) const
{
    for (const auto& [box, def] : boxes_)
        if (settingName == QLatin1String(def->setting))
            return box;
    if (settingName == QLatin1String("SkinsEnabled"))
        return SkinsBox;
    if (settingName == QLatin1String("TagColSameAsText"))
        return TagSameBox;
    if (settingName == QLatin1String("ForgetPassword"))
        return ForgetBox;
    return nullptr;
}

// ---------------------------------------------------------------- pages

void TConfigPages::buildGeneral()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("GeneralPage"));
    auto* v = new QVBoxLayout(page);
    for (const SettingBox& d : generalBoxes()) {
        auto* b = new QCheckBox(QString::fromUtf8(d.caption), page);
        b->setObjectName(QString::fromLatin1(d.setting));
        setHint(b, d.hint);
        // The pointer refers to the static table entry, so it stays valid as long as the dialog
        // lives.
        boxes_.append({b, &d});
        v->addWidget(b);
    }
    auto* row = new QHBoxLayout;
    ForgetBox = new QCheckBox(QStringLiteral("Forget encryption password after "), page);
    ForgetBox->setObjectName(QStringLiteral("ForgetPassword"));
    MinutesEdit = new QLineEdit(page);
    MinutesEdit->setObjectName(QStringLiteral("MinutesEdit"));
    MinutesEdit->setFixedWidth(50);
    MinutesUp = new QToolButton(page);
    MinutesUp->setObjectName(QStringLiteral("MinutesUp"));
    MinutesUp->setArrowType(Qt::UpArrow);
    MinutesDown = new QToolButton(page);
    MinutesDown->setObjectName(QStringLiteral("MinutesDown"));
    MinutesDown->setArrowType(Qt::DownArrow);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    MinutesUp->setFixedSize(18, 12);
    MinutesDown->setFixedSize(18, 12);
    arrows->addWidget(MinutesUp);
    arrows->addWidget(MinutesDown);
    row->addWidget(ForgetBox);
    row->addWidget(MinutesEdit);
    row->addLayout(arrows);
    row->addWidget(new QLabel(QStringLiteral("minutes"), page));
    row->addStretch(1);
    v->addLayout(row);
    v->addStretch(1);
    // The minutes controls follow the box as it is toggled; loadFromSettings sets their starting
    // state itself.
    connect(ForgetBox, &QCheckBox::toggled, this, [this](bool on) {
        MinutesEdit->setEnabled(on);
        MinutesUp->setEnabled(on);
        MinutesDown->setEnabled(on);
    });
    connect(MinutesUp, &QToolButton::clicked, this, [this] { arrowClicked(true); });
    connect(MinutesDown, &QToolButton::clicked, this, [this] { arrowClicked(false); });
    pages->addTab(page, QStringLiteral("General"));
}

void TConfigPages::buildDisplay()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("DisplayPage"));
    auto* grid = new QGridLayout(page);

    auto* symbols = new QGroupBox(QStringLiteral("Symbols (icons)"), page);
    auto* sv = new QVBoxLayout(symbols);
    SymbolsNone = new QRadioButton(QStringLiteral("None (fastest)"), symbols);
    SymbolsNone->setObjectName(QStringLiteral("SymbolsNone"));
    SymbolsSimple = new QRadioButton(QStringLiteral("Use simple symbols"), symbols);
    SymbolsSimple->setObjectName(QStringLiteral("SymbolsSimple"));
    SymbolsSimple->setProperty("hint", QStringLiteral("A basic set of standard icons"));
    SymbolsTheme = new QRadioButton(QStringLiteral("Window's symbols (slow)"), symbols);
    SymbolsTheme->setObjectName(QStringLiteral("SymbolsTheme"));
    SymbolsTheme->setProperty("hint", QStringLiteral("Extract icons from files and applications"));
    sv->addWidget(SymbolsNone);
    sv->addWidget(SymbolsSimple);
    sv->addWidget(SymbolsTheme);
    // toggled fires for the button being unchecked as well as the one being checked, so only the
    // newly checked button updates edit_.
    for (QRadioButton* r : {SymbolsNone, SymbolsSimple, SymbolsTheme})
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (!on || loading_)
                return;
            const Symbols s = r == SymbolsTheme ? Symbols::Theme : r == SymbolsSimple ? Symbols::Simple : Symbols::None;
            symbolsToSettings(s, &edit_.drawIcons, &edit_.useWindowsIcons);
            liveChanged();
        });
    grid->addWidget(symbols, 0, 0);

    auto* boxes = new QVBoxLayout;
    for (const SettingBox& d : displayBoxes()) {
        auto* b = new QCheckBox(QString::fromUtf8(d.caption), page);
        b->setObjectName(QString::fromLatin1(d.setting));
        setHint(b, d.hint);
        boxes_.append({b, &d});
        boxes->addWidget(b);
        // Only the hints box is wired to change the dialog's own tooltips as it is toggled; the
        // flag itself is stored only by accept.
        if (d.field == &Settings::hints)
            connect(b, &QCheckBox::toggled, this, [this](bool on) { applyOwnHints(on); });
    }
    boxes->addStretch(1);
    grid->addLayout(boxes, 0, 1);

    auto* skinGroup = new QGroupBox(QStringLiteral("Skins"), page);
    auto* kv = new QVBoxLayout(skinGroup);
    SkinsBox = new QCheckBox(QStringLiteral("Skins enabled"), skinGroup);
    SkinsBox->setObjectName(QStringLiteral("SkinsEnabled"));
    SkinList = new QListWidget(skinGroup);
    SkinList->setObjectName(QStringLiteral("SkinList"));
    SkinList->addItems(skinListEntries(skins_.skins()));
    SkinList->setMinimumHeight(90);
    kv->addWidget(SkinsBox);
    kv->addWidget(SkinList);
    // Both skin controls ignore the changes made while loading_, so opening the dialog does not
    // switch skins.
    connect(SkinsBox, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_)
            skinsSwitched(on);
    });
    connect(SkinList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!loading_)
            skinChosen(row);
    });
    grid->addWidget(skinGroup, 1, 0);

    RetabButton = new QPushButton(QStringLiteral("Re-initialize drive tabs"), page);
    RetabButton->setObjectName(QStringLiteral("RetabButton"));
    RetabButton->setProperty("hint", QStringLiteral("If drive letters on your system change"));
    RetabButton->setAutoDefault(false);
    connect(RetabButton, &QPushButton::clicked, this, [this] { host_.rereadtabs(); });
    auto* rv = new QVBoxLayout;
    rv->addStretch(1);
    rv->addWidget(RetabButton);
    grid->addLayout(rv, 1, 1);
    pages->addTab(page, QStringLiteral("Display"));
}

void TConfigPages::buildFonts()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("FontsPage"));
    auto* grid = new QGridLayout(page);
    int row = 0;

    grid->addWidget(new QLabel(QStringLiteral("Font"), page), row, 0);
    FontLabel = new QLabel(page);
    FontLabel->setObjectName(QStringLiteral("FontLabel"));
    FontLabel->setMinimumHeight(28);
    grid->addWidget(FontLabel, row, 1);
    FontButton = changeButton(QStringLiteral("FontButton"));
    grid->addWidget(FontButton, row++, 2);
    connect(FontButton, &QPushButton::clicked, this, [this] {
        // The font dialog starts from the font being edited, not the one stored in the settings.
        QFont initial = edit_.font.toFont();
        if (const auto f = chooseFont(initial, this))
            applyFont(*f);
    });

    grid->addWidget(new QLabel(QStringLiteral("Background color:"), page), row, 0);
    BackgroundSwatch = new QLabel(page);
    BackgroundSwatch->setObjectName(QStringLiteral("BackgroundSwatch"));
    BackgroundSwatch->setFixedSize(60, 22);
    grid->addWidget(BackgroundSwatch, row, 1, Qt::AlignLeft);
    BackgroundButton = changeButton(QStringLiteral("BackgroundButton"));
    grid->addWidget(BackgroundButton, row++, 2);
    connect(BackgroundButton, &QPushButton::clicked, this, [this] { changeSlot(kSlotBackground); });

    grid->addWidget(new QLabel(QStringLiteral("Highlight bar color:"), page), row, 0);
    BarPreview = new QLabel(page);
    BarPreview->setObjectName(QStringLiteral("BarPreview"));
    BarPreview->setMinimumHeight(24);
    grid->addWidget(BarPreview, row, 1);
    BarButton = changeButton(QStringLiteral("BarButton"));
    grid->addWidget(BarButton, row++, 2);
    connect(BarButton, &QPushButton::clicked, this, [this] { changeSlot(kSlotHighlightBar); });

    grid->addWidget(new QLabel(QStringLiteral("Highlight text color:"), page), row, 0);
    BarTextPreview = new QLabel(QStringLiteral(" Highlight text color"), page);
    BarTextPreview->setObjectName(QStringLiteral("BarTextPreview"));
    BarTextPreview->setMinimumHeight(24);
    grid->addWidget(BarTextPreview, row, 1);
    BarTextButton = changeButton(QStringLiteral("BarTextButton"));
    grid->addWidget(BarTextButton, row++, 2);
    connect(BarTextButton, &QPushButton::clicked, this, [this] { changeSlot(kSlotHighlightText); });

    grid->addWidget(new QLabel(QStringLiteral("Text color for file types:"), page), row, 0, 1, 2);
    ++row;
    TextColorList = new QListWidget(page);
    TextColorList->setObjectName(QStringLiteral("TextColorList"));
    TextColorList->setProperty("hint", QStringLiteral("Select file type from list then change color"));
    // The delegate is given edit_, so colour changes show in the list as soon as it repaints.
    TextColorList->setItemDelegate(new TypeColorDelegate(edit_, TextColorList));
    TextColorList->setMinimumHeight(150);
    grid->addWidget(TextColorList, row, 0, 1, 2);
    TextColorButton = changeButton(QStringLiteral("TextColorButton"));
    TextColorButton->setProperty("hint", QStringLiteral("Click to change the color of the item selected to the left"));
    grid->addWidget(TextColorButton, row++, 2, Qt::AlignTop);
    connect(TextColorButton, &QPushButton::clicked, this, [this] {
        QListWidgetItem* it = TextColorList->currentItem();
        if (it)
            changeSlot(it->data(Qt::UserRole).toInt());
    });
    // The focus row is drawn in the highlight colours, so the viewport repaints whenever the
    // current row moves.
    connect(TextColorList, &QListWidget::currentRowChanged, TextColorList->viewport(),
            [this] { TextColorList->viewport()->update(); });

    auto* tag = new QGroupBox(QStringLiteral("Tag marker"), page);
    auto* th = new QHBoxLayout(tag);
    TagSameBox = new QCheckBox(QStringLiteral("Same color as text"), tag);
    TagSameBox->setObjectName(QStringLiteral("TagColSameAsText"));
    TagColorLabel = new QLabel(QStringLiteral("Custom color:"), tag);
    TagSwatch = new QLabel(tag);
    TagSwatch->setObjectName(QStringLiteral("TagSwatch"));
    TagSwatch->setFixedSize(40, 22);
    TagButton = changeButton(QStringLiteral("TagButton"));
    th->addWidget(TagSameBox);
    th->addStretch(1);
    th->addWidget(TagColorLabel);
    th->addWidget(TagSwatch);
    th->addWidget(TagButton);
    grid->addWidget(tag, row++, 0, 1, 3);
    // The tag controls are enabled or disabled even while loading; only a user toggle edits the
    // setting and updates the panels.
    connect(TagSameBox, &QCheckBox::toggled, this, [this](bool on) {
        TagColorLabel->setEnabled(!on);
        TagSwatch->setEnabled(!on);
        TagButton->setEnabled(!on);
        if (loading_)
            return;
        edit_.tagColSameAsText = on;
        liveChanged();
    });
    connect(TagButton, &QPushButton::clicked, this, [this] { changeSlot(kSlotTagMark); });

    DefaultsButton = new QPushButton(QStringLiteral("Set to defaults"), page);
    DefaultsButton->setObjectName(QStringLiteral("DefaultsButton"));
    DefaultsButton->setProperty("hint", QStringLiteral("Set to factory default font and colors (black background)"));
    DefaultsButton->setAutoDefault(false);
    connect(DefaultsButton, &QPushButton::clicked, this, [this] { setDefaults(); });
    grid->addWidget(DefaultsButton, row++, 0, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    pages->addTab(page, QStringLiteral("Fonts and Colors"));
}

void TConfigPages::buildPrograms()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ProgramsPage"));
    auto* v = new QVBoxLayout(page);
    // The seven fields use indexes 0 to 6 in programFields order, which is the same mapping
    // programFieldSetting uses.
    for (int i = 0; i < 7; ++i) {
        const ProgramField& d = programFields()[size_t(i)];
        v->addWidget(new QLabel(QString::fromUtf8(d.label), page));
        auto* row = new QHBoxLayout;
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("Field%1").arg(i));
        // Each entry is capped at 255 characters.
        edit->setMaxLength(255);
        setHint(edit, d.hint);
        auto* browse = new QToolButton(page);
        browse->setObjectName(QStringLiteral("Browse%1").arg(i));
        browse->setText(QStringLiteral("..."));
        row->addWidget(edit, 1);
        row->addWidget(browse);
        v->addLayout(row);
        Fields[i] = edit;
        BrowseButtons[i] = browse;
        connect(browse, &QToolButton::clicked, this, [this, i, edit] {
            const QString chosen = programFields()[size_t(i)].directory
                                       ? chooseDirectory(edit->text(), this)
                                       : chooseProgram(edit->text(), this);
            // An empty result means the chooser was cancelled, and the field keeps its text.
            if (!chosen.isEmpty())
                edit->setText(chosen);
        });
    }
    v->addStretch(1);
    pages->addTab(page, QStringLiteral("Programs and Directories"));
}

// ---------------------------------------------------------------- loading

void TConfigPages::loadFromSettings()
{
    // While loading_ is true, the handlers that edit settings or switch skins treat these
    // setChecked calls as loading rather than user edits.
    loading_ = true;
    for (const auto& [box, def] : boxes_)
        box->setChecked(def->checkedIn(edit_));
    ForgetBox->setChecked(edit_.forgetPassword);
    MinutesEdit->setText(QString::number(edit_.forgetMinutes));
    // The minutes controls are enabled here explicitly, because setChecked emits toggled only when
    // the state actually changes.
    const bool on = edit_.forgetPassword;
    MinutesEdit->setEnabled(on);
    MinutesUp->setEnabled(on);
    MinutesDown->setEnabled(on);

    switch (symbolsFromSettings(edit_.drawIcons, edit_.useWindowsIcons)) {
    case Symbols::Theme: SymbolsTheme->setChecked(true); break;
    case Symbols::Simple: SymbolsSimple->setChecked(true); break;
    case Symbols::None: SymbolsNone->setChecked(true); break;
    }

    SkinsBox->setChecked(edit_.skinsEnabled);
    SkinList->setEnabled(edit_.skinsEnabled);
    const QString entry = skinListName(skins_.currentSkin());
    // The row selected is the engine's current skin, which can differ from the stored name.
    for (int r = 0; r < SkinList->count(); ++r)
        if (SkinList->item(r)->text() == entry)
            SkinList->setCurrentRow(r);

    TagSameBox->setChecked(edit_.tagColSameAsText);
    TagColorLabel->setEnabled(!edit_.tagColSameAsText);
    TagSwatch->setEnabled(!edit_.tagColSameAsText);
    TagButton->setEnabled(!edit_.tagColSameAsText);

    for (int i = 0; i < 7; ++i)
        Fields[i]->setText(*programFieldSetting(edit_, i));
    loading_ = false;
    // The previews and the tooltips are refreshed once, after all the controls hold their values.
    refreshColors();
    applyOwnHints(edit_.hints);
}

void TConfigPages::applyOwnHints(bool on)
{
    // Every child widget that carries a hint property gets it as a tooltip, or loses its tooltip
    // when hints are off.
    for (QWidget* c : findChildren<QWidget*>()) {
        const QVariant h = c->property("hint");
        if (h.isValid())
            c->setToolTip(on ? h.toString() : QString());
    }
}

// ---------------------------------------------------------------- live changes

void TConfigPages::liveChanged()
{
    // The host applies edit_ to the panels first, then the dialog's own previews are redrawn from
    // edit_.
    host_.applyDisplay(edit_);
    refreshColors();
}

void TConfigPages::refreshColors()
{
    const QFont panelFont = edit_.font.toFont();
    FontLabel->setFont(panelFont);
    FontLabel->setText(edit_.font.name + QStringLiteral(", ") + QString::number(edit_.font.size));
    QPalette fp = FontLabel->palette();
    // Silver on a dark window (the skins' look), black on a light one.
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    fp.setColor(QPalette::WindowText, dark ? QColor(0xc0, 0xc0, 0xc0) : QColor(Qt::black));
    FontLabel->setPalette(fp);

    paintSwatch(BackgroundSwatch, slotColor(edit_, kSlotBackground));
    paintSwatch(TagSwatch, slotColor(edit_, kSlotTagMark));
    const QString preview = QStringLiteral("background-color: %1; color: %2;")
                                .arg(slotColor(edit_, kSlotHighlightBar).name(), slotColor(edit_, kSlotHighlightText).name());
    for (QLabel* l : {BarPreview, BarTextPreview}) {
        l->setStyleSheet(preview);
        l->setFont(panelFont);
    }
    fillTextColorList();
}

void TConfigPages::fillTextColorList()
{
    // The current row survives the rebuild; with no current row (-1) the first row is chosen.
    const int row = qMax(0, TextColorList->currentRow());
    TextColorList->clear();
    QFont f = edit_.font.toFont();
    // The list's font is capped at 11 points; for example, a 14 pt panel font shows here at 11 pt.
    if (f.pointSize() > 11)
        f.setPointSize(11);
    TextColorList->setFont(f);
    QPalette p = TextColorList->palette();
    p.setColor(QPalette::Base, slotColor(edit_, kSlotBackground));
    TextColorList->setPalette(p);
    for (const TextColorEntry& e : textColorEntries()) {
        auto* it = new QListWidgetItem(QString::fromUtf8(e.caption), TextColorList);
        it->setData(Qt::UserRole, e.slot);
    }
    TextColorList->setCurrentRow(row);
}

void TConfigPages::applyFont(const QFont& chosen)
{
    // The chosen face keeps the previous font colour; a size of 0 becomes 10, then the size is
    // clamped to 4..16, so 20 becomes 16 and 2 becomes 4.
    FontRecord r = FontRecord::fromFont(chosen, edit_.font.color);
    if (r.size == 0)
        r.size = 10;
    r.size = qBound(4, r.size, 16);
    edit_.font = r;
    liveChanged();
}

void TConfigPages::changeSlot(int slot)
{
    // Nothing changes unless the chooser returns a colour.
    if (const auto c = chooseColor(slotColor(edit_, slot), this)) {
        edit_.colors.c[size_t(slot)] = ColorTable::fromQColor(*c);
        liveChanged();
    }
}

void TConfigPages::arrowClicked(bool up)
{
    QString next;
    // Text that is not a whole number gives a message and leaves the field as it is.
    if (!stepMinutes(MinutesEdit->text(), up, &next)) {
        ui_.message(QString::fromLatin1(kInvalidMinutes), MsgKind::Information);
        return;
    }
    MinutesEdit->setText(next);
}

void TConfigPages::skinChosen(int row)
{
    // A row of -1, as when the list has no current row, is ignored.
    if (row < 0 || row >= SkinList->count())
        return;
    const QString entry = SkinList->item(row)->text();
    // The skin is matched by its list name, and the first match wins.
    for (const Skin& s : skins_.skins()) {
        if (skinListName(s.name) != entry)
            continue;
        skins_.setSkin(s.name);
        // The panels take the skin's colours; the user may change them after.
        edit_.colors = s.colors;
        liveChanged();
        return;
    }
}

void TConfigPages::skinsSwitched(bool on)
{
    // The engine switches at once, and edit_ records the state so that Cancel's
    // copyDisplaySettings can restore it.
    skins_.setActive(on);
    SkinList->setEnabled(on);
    edit_.skinsEnabled = on;
    liveChanged();
}

void TConfigPages::setDefaults()
{
    // The two widgets are set under loading_, so their handlers do not call liveChanged; edit_ is
    // set directly below and liveChanged runs once at the end.
    loading_ = true;
    TagSameBox->setChecked(false);
    SymbolsNone->setChecked(true);
    loading_ = false;
    edit_.tagColSameAsText = false;
    symbolsToSettings(Symbols::None, &edit_.drawIcons, &edit_.useWindowsIcons);
    const quint32 fontColor = edit_.font.color;
    edit_.font = defaultPanelFont(edit_.formSize, host_.screenDpi());
    // The font colour survives the reset; only the face, size and style change.
    edit_.font.color = fontColor;
    edit_.colors = defaultColorTable();
    // The tag marker slot is given its own value after the default table is set.
    edit_.colors.c[kSlotTagMark] = 0x000000FF;
    liveChanged();
}

// ---------------------------------------------------------------- closing

void TConfigPages::accept()
{
    // Accept writes the check boxes, symbols, programs and timer into the host's settings; the
    // display settings already reached the host through applyDisplay.
    Settings& s = host_.settings();
    for (const auto& [box, def] : boxes_)
        def->store(s, box->isChecked());
    s.skinsEnabled = SkinsBox->isChecked();
    bool draw = false, theme = false;
    symbolsToSettings(SymbolsTheme->isChecked() ? Symbols::Theme
                      : SymbolsSimple->isChecked() ? Symbols::Simple
                                                   : Symbols::None,
                      &draw, &theme);
    s.drawIcons = draw;
    s.useWindowsIcons = theme;
    // Only the viewer, editor and favourite fields (0 to 3) are copied as typed; 4 to 6 are
    // checked below.
    for (int i = 0; i < 4; ++i)
        *programFieldSetting(s, i) = Fields[i]->text();
    s.forgetPassword = ForgetBox->isChecked();
    int minutes = 0;
    // A timer of no minutes would be stored as "0", which reads back as off.
    if (parseMinutes(MinutesEdit->text(), &minutes) && minutes >= 1)
        s.forgetMinutes = minutes;
    // This runs after the boxes are stored, so the stored "SpaceIndicators" flag is in place when
    // the host applies it.
    host_.setindicatorsvisible();
    for (int i = 4; i < 7; ++i) {
        // Each default directory is probed with a 3-second limit, so three slow fields can hold up
        // OK for up to 9 seconds; each field that fails gives its own warning and keeps its old
        // value.
        const QString warning = takeDefaultDir(Fields[i]->text(), programFieldSetting(s, i),
                                               [](const QString& p) { return isDirectoryWithin(p, 3000); });
        if (!warning.isEmpty())
            ui_.message(warning, MsgKind::Information);
    }
    host_.applyHints();
    // QDialog::accept emits finished with Accepted, which makes ConfigCommand record the skin,
    // write the settings and refresh the panels.
    QDialog::accept();
}

void TConfigPages::reject()
{
    // Only the display part is rolled back to original_; the rest of the host's settings stay as
    // they are, and ConfigCommand puts the skin back afterwards.
    Settings back = host_.settings();
    copyDisplaySettings(original_, back);
    host_.applyDisplay(back);
    QDialog::reject();
}

}  // namespace zx::config
