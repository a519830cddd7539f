// The main window's controls, their arrangement and tab order, and its start-up.

#include "TForm1.h"

#include "BrevletVersion.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kDefaultWidth = 617;
constexpr int kDefaultHeight = 260;
constexpr const char* kLastFolderKey = "LastFolder";
constexpr const char* kImageModeKey = "Images/Mode";
constexpr const char* kImageDpiKey = "Images/Dpi";
constexpr const char* kJpegQualityKey = "Images/JpegQuality";
constexpr const char* kFitInSizeKey = "Images/FitInSize";
constexpr const char* kFitMegabytesKey = "Images/FitMegabytes";
// What a mail server commonly takes.
constexpr double kStartFitMegabytes = 10;
constexpr double kLeastFitMegabytes = 0.1;
constexpr double kMostFitMegabytes = 100000;
constexpr double kBytesPerMegabyte = 1e6;
// Packing into object streams makes the smallest files.
constexpr const char* kObjectStreamsKey = "ObjectStreams";
constexpr bool kStartObjectStreams = true;
constexpr const char* kFontsAsCFFKey = "Fonts/AsCFF";

struct TRadioItem {
    const char* Caption;
    int Code; // the algorithm or level code the item stands for
};

constexpr int codeOf(qz::TAlgorithm algorithm)
{
    return static_cast<int>(algorithm);
}

constexpr int codeOf(qz::TLevel level)
{
    return static_cast<int>(level);
}

constexpr TRadioItem kAlgorithms[] = {{"Flate", codeOf(qz::TAlgorithm::Flate)},
                                      {"RunLength", codeOf(qz::TAlgorithm::RunLength)}};
// Smallest comes after the four zlib levels, in a column of its own.
constexpr TRadioItem kLevels[] = {{"Default", codeOf(qz::TLevel::Default)}, {"Fastest", codeOf(qz::TLevel::Fastest)},
                                  {"Maximum", codeOf(qz::TLevel::Maximum)}, {"None", codeOf(qz::TLevel::None)},
                                  {"Smallest", codeOf(qz::TLevel::Smallest)}};
constexpr int kStartAlgorithm = codeOf(qz::TAlgorithm::Flate);
constexpr int kStartLevel = codeOf(qz::TLevel::Maximum);
constexpr int kLevelRows = 2;

// A box of radio buttons, one per item, filled column by column, rows high. The buttons' ids in
// the returned group are the items' codes.
template <size_t N>
QGroupBox* makeRadioGroup(QWidget* parent, const QString& title, const TRadioItem (&items)[N], int rows,
                          QButtonGroup*& buttons)
{
    auto* box = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(box);
    buttons = new QButtonGroup(box);
    for (int index = 0; index < static_cast<int>(N); ++index) {
        auto* button = new QRadioButton(QString::fromLatin1(items[index].Caption), box);
        buttons->addButton(button, items[index].Code);
        grid->addWidget(button, index % rows, index / rows);
    }
    return box;
}

// The address the link opens; a relative path names a file from the program's own folder.
QUrl linkAddress()
{
    const QString configured = QStringLiteral(BREVLET_LINK_URL);
    const QUrl address(configured);
    if (!address.isRelative())
        return address;
    return QUrl::fromLocalFile(QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + configured));
}

} // namespace

TForm1::TForm1(TUserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), FDialogs(dialogs), FCommands(DocumentEvents())
{
    setWindowTitle(QStringLiteral("Brevlet " BREVLET_VERSION));
    setAcceptDrops(true);
    CreateControls();
    ArrangeControls();
    SetTabOrder();
    connect(&FWatcher, &QFutureWatcher<TCommandOutcome>::finished, this, &TForm1::CommandDone);
    FormCreate();
}

TForm1::~TForm1()
{
    // The running command works on FCommands, which goes with the window; files not yet begun
    // are left alone.
    if (FBatchCancel)
        *FBatchCancel = true;
    FWatcher.waitForFinished();
}

void TForm1::CreateControls()
{
    GroupBox1 = new QGroupBox(tr("File"), this);
    Label1 = new QLabel(tr("PDF File:  "), GroupBox1);
    Edit1 = new QLineEdit(GroupBox1);
    // A file dropped on the path loads like one dropped anywhere else, rather than pasting its name.
    Edit1->setAcceptDrops(false);
    Button1 = new QPushButton(tr("&Load..."), GroupBox1);
    RadioGroup1 = makeRadioGroup(this, tr("Compression Algorithm"), kAlgorithms, static_cast<int>(std::size(kAlgorithms)),
                                 AlgorithmButtons);
    RadioGroup2 = makeRadioGroup(this, tr("Comrpession Level"), kLevels, kLevelRows, LevelButtons);
    RadioGroup3 = MakeImageGroup();
    CheckBox1 = new QCheckBox(tr("Pack objects into object streams"), this);
    CheckBox2 = new QCheckBox(tr("Optimize fonts (lossless)"), this);
    Button2 = new QPushButton(tr("&Compress"), this);
    Button3 = new QPushButton(tr("&Decompress"), this);
    Button4 = new QPushButton(tr("&Exit"), this);
    Label3 = new QLabel(tr("Brevlet writes smaller or decoded copies of PDF files."), this);
    Label4 = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(linkAddress().toString(), tr("About Brevlet")),
                        this);
    Label4->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setVisible(false);
    StatusText = new QLabel(this);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Label4, &QLabel::linkActivated, this, &TForm1::Label4Click);
    // A path typed over the list of chosen files names one file again.
    connect(Edit1, &QLineEdit::textEdited, this, &TForm1::ForgetChosenFiles);
    connect(CheckBox1, &QCheckBox::toggled, this,
            [](bool checked) { QSettings().setValue(QLatin1String(kObjectStreamsKey), checked); });
    connect(CheckBox2, &QCheckBox::toggled, this,
            [](bool checked) { QSettings().setValue(QLatin1String(kFontsAsCFFKey), checked); });
}

// The file row across the top; the two groups side by side with the command buttons in a column
// on the right; the two labels along the bottom. Layouts keep this arrangement at any font size.
void TForm1::ArrangeControls()
{
    auto* fileRow = new QHBoxLayout(GroupBox1);
    fileRow->addWidget(Label1);
    fileRow->addWidget(Edit1, 1);
    fileRow->addWidget(Button1);

    auto* commandColumn = new QVBoxLayout;
    commandColumn->addWidget(Button2);
    commandColumn->addWidget(Button3);
    commandColumn->addWidget(Button4);
    commandColumn->addStretch(1);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(Label3);
    bottomRow->addWidget(Label4);
    bottomRow->addStretch(1);

    auto* grid = new QGridLayout;
    grid->addWidget(GroupBox1, 0, 0, 1, 3);
    grid->addWidget(RadioGroup1, 1, 0);
    grid->addWidget(RadioGroup2, 1, 1);
    grid->addLayout(commandColumn, 1, 2, 4, 1);
    grid->addWidget(RadioGroup3, 2, 0, 1, 2);
    auto* boxRow = new QHBoxLayout;
    boxRow->addWidget(CheckBox1);
    boxRow->addWidget(CheckBox2);
    boxRow->addStretch(1);
    grid->addLayout(boxRow, 3, 0, 1, 2);
    grid->addLayout(bottomRow, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* central = new QWidget(this);
    central->setLayout(grid);
    setCentralWidget(central);
    statusBar()->addWidget(StatusText, 1);
    statusBar()->addPermanentWidget(ProgressBar);
    // Larger where the controls need more room, so that the window is centred at the size shown.
    resize(QSize(kDefaultWidth, kDefaultHeight).expandedTo(minimumSizeHint()));
}

void TForm1::SetTabOrder()
{
    QList<QWidget*> order{Edit1, Button1};
    for (QAbstractButton* item : AlgorithmButtons->buttons())
        order.append(item);
    for (QAbstractButton* item : LevelButtons->buttons())
        order.append(item);
    for (QAbstractButton* item : ImageButtons->buttons())
        order.append(item);
    order << ImageDpi << JpegQuality << FitInSize << FitMegabytes << CheckBox1 << CheckBox2 << Button2 << Button3 << Button4;
    for (qsizetype index = 0; index + 1 < order.size(); ++index)
        setTabOrder(order[index], order[index + 1]);
}

void TForm1::FormCreate()
{
    // What Compress uses is what the groups show, so they show the start-up choice.
    AlgorithmButtons->button(kStartAlgorithm)->setChecked(true);
    LevelButtons->button(kStartLevel)->setChecked(true);
    FLastFolder = QSettings().value(QLatin1String(kLastFolderKey)).toString();
    ShowRememberedImageChoice();
    ShowRememberedBoxes();
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void TForm1::RememberFolder(const QString& folder)
{
    FLastFolder = folder;
    QSettings().setValue(QLatin1String(kLastFolderKey), FLastFolder);
}

// Keep, Optimize, or Reduce with its resolution and quality on one row; under it the size to fit
// in, which reduces images as far as it needs.
QGroupBox* TForm1::MakeImageGroup()
{
    auto* box = new QGroupBox(tr("Images"), this);
    auto* rows = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    rows->addLayout(row);
    ImageButtons = new QButtonGroup(box);
    const std::pair<const char*, qz::TImageMode> items[] = {{"Keep", qz::TImageMode::Keep},
                                                            {"Optimize (lossless)", qz::TImageMode::Lossless},
                                                            {"Reduce to", qz::TImageMode::Reduce}};
    for (const auto& [caption, mode] : items) {
        auto* button = new QRadioButton(tr(caption), box);
        ImageButtons->addButton(button, static_cast<int>(mode));
        row->addWidget(button);
    }
    ImageDpi = new QSpinBox(box);
    ImageDpi->setRange(10, 2400);
    ImageDpi->setSuffix(tr(" dpi"));
    JpegQuality = new QSpinBox(box);
    // The lowest value, shown as "auto quality", leaves the quality to be chosen for each image.
    JpegQuality->setRange(qz::TImageOptions::kAutoJpegQuality, 100);
    JpegQuality->setPrefix(tr("quality "));
    JpegQuality->setSpecialValueText(tr("auto quality"));
    FitInSize = new QCheckBox(tr("Fit in"), box);
    FitMegabytes = new QDoubleSpinBox(box);
    FitMegabytes->setRange(kLeastFitMegabytes, kMostFitMegabytes);
    FitMegabytes->setDecimals(1);
    FitMegabytes->setSuffix(tr(" MB"));
    row->addWidget(ImageDpi);
    row->addWidget(JpegQuality);
    row->addStretch(1);
    auto* fitRow = new QHBoxLayout;
    fitRow->addWidget(FitInSize);
    fitRow->addWidget(FitMegabytes);
    fitRow->addStretch(1);
    rows->addLayout(fitRow);
    connect(ImageButtons, &QButtonGroup::idClicked, this, &TForm1::RememberImageChoice);
    connect(ImageDpi, &QSpinBox::valueChanged, this, &TForm1::RememberImageChoice);
    connect(JpegQuality, &QSpinBox::valueChanged, this, &TForm1::RememberImageChoice);
    connect(FitInSize, &QCheckBox::toggled, this, &TForm1::RememberImageChoice);
    connect(FitMegabytes, &QDoubleSpinBox::valueChanged, this, &TForm1::RememberImageChoice);
    return box;
}

qz::TImageOptions TForm1::ImageChoice() const
{
    qz::TImageOptions options;
    options.Mode = static_cast<qz::TImageMode>(ImageButtons->checkedId());
    options.Dpi = ImageDpi->value();
    // The resolution as it came is the default, applied with its threshold; one the user set is a ceiling.
    options.DpiIsCeiling = options.Dpi != qz::TImageOptions::kDefaultDpi;
    options.JpegQuality = JpegQuality->value();
    return options;
}

std::optional<int64_t> TForm1::TargetSizeChoice() const
{
    if (!FitInSize->isChecked())
        return std::nullopt;
    return static_cast<int64_t>(std::llround(FitMegabytes->value() * kBytesPerMegabyte));
}

void TForm1::RememberImageChoice()
{
    const qz::TImageOptions choice = ImageChoice();
    EnableReduceSettings();
    QSettings settings;
    settings.setValue(QLatin1String(kImageModeKey), static_cast<int>(choice.Mode));
    settings.setValue(QLatin1String(kImageDpiKey), choice.Dpi);
    settings.setValue(QLatin1String(kJpegQualityKey), choice.JpegQuality);
    settings.setValue(QLatin1String(kFitInSizeKey), FitInSize->isChecked());
    settings.setValue(QLatin1String(kFitMegabytesKey), FitMegabytes->value());
}

// Images are kept as any other stream until the user chooses otherwise.
void TForm1::ShowRememberedImageChoice()
{
    const QSettings settings;
    const int mode = settings.value(QLatin1String(kImageModeKey), static_cast<int>(qz::TImageMode::Keep)).toInt();
    QAbstractButton* item = ImageButtons->button(mode);
    (item != nullptr ? item : ImageButtons->button(static_cast<int>(qz::TImageMode::Keep)))->setChecked(true);
    const QSignalBlocker dpiQuiet(ImageDpi);
    const QSignalBlocker qualityQuiet(JpegQuality);
    const QSignalBlocker fitQuiet(FitInSize);
    const QSignalBlocker megabytesQuiet(FitMegabytes);
    FitInSize->setChecked(settings.value(QLatin1String(kFitInSizeKey), false).toBool());
    FitMegabytes->setValue(settings.value(QLatin1String(kFitMegabytesKey), kStartFitMegabytes).toDouble());
    ImageDpi->setValue(settings.value(QLatin1String(kImageDpiKey), qz::TImageOptions::kDefaultDpi).toInt());
    JpegQuality->setValue(
        settings.value(QLatin1String(kJpegQualityKey), qz::TImageOptions::kAutoJpegQuality).toInt());
    EnableReduceSettings();
}

void TForm1::ShowRememberedBoxes()
{
    const QSettings settings;
    const QSignalBlocker objectStreamsQuiet(CheckBox1);
    CheckBox1->setChecked(settings.value(QLatin1String(kObjectStreamsKey), kStartObjectStreams).toBool());
    const QSignalBlocker fontsQuiet(CheckBox2);
    CheckBox2->setChecked(settings.value(QLatin1String(kFontsAsCFFKey), false).toBool());
}

// Resolution and quality mean something to Reduce alone; a size to fit in chooses the quality
// itself, and the size means something only while "Fit in" is checked.
void TForm1::EnableReduceSettings()
{
    const bool reduce = ImageChoice().Mode == qz::TImageMode::Reduce;
    ImageDpi->setEnabled(reduce);
    JpegQuality->setEnabled(reduce && !FitInSize->isChecked());
    FitMegabytes->setEnabled(FitInSize->isChecked());
}

void TForm1::Button4Click()
{
    close();
}

void TForm1::Label4Click()
{
    QDesktopServices::openUrl(linkAddress());
}
