#include "PortSetupDialog.h"

#include "PortMapRead.h"
#include "ProgramInfo.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel {

namespace {

// Long enough for most /dev/serial/by-id names.
constexpr int fieldCharacters = 48;

// The reset column's choices, in the order shown.
constexpr std::pair<ResetLines, const char*> resetChoices[] = {{ResetLines::None, "none"},
                                                               {ResetLines::Dtr, "DTR"},
                                                               {ResetLines::Rts, "RTS"},
                                                               {ResetLines::Both, "both"}};

QComboBox* resetField(QWidget* parent, int number) {
    auto* field = new QComboBox(parent);
    field->setObjectName(QStringLiteral("Com%1Reset").arg(number));
    field->setAccessibleName(QStringLiteral("Com %1 reset").arg(number));
    for (const auto& [lines, text] : resetChoices)
        field->addItem(QString::fromUtf8(text), static_cast<int>(lines));
    return field;
}

// "it is not a regular file" as a sentence of its own.
std::string sentence(const QString& reason) {
    return (reason.left(1).toUpper() + reason.mid(1) + QLatin1Char('.')).toStdString();
}

} // namespace

PortSetupDialog::PortSetupDialog(QString mapFile, PortDetection detect, int chosenEntry,
                                 MessageFunction showMessage, QWidget* parent)
    : QDialog(parent), mapFile_(std::move(mapFile)),
      fileText_(QString::fromUtf8(readPortMapFile(mapFile_).bytes)), detect_(std::move(detect)),
      showMessage_(std::move(showMessage)),
      chosenEntry_(std::clamp(chosenEntry, PortMap::firstPort, PortMap::lastPort)) {
    setObjectName(QStringLiteral("PortSetup"));
    setWindowTitle(QStringLiteral("Port Setup"));

    auto* rows = new QGridLayout;
    auto* resetHeading = new QLabel(QStringLiteral("Reset by"), this);
    resetHeading->setToolTip(QStringLiteral(
        "The modem lines the wait button pulses low to reset the target before it waits"));
    rows->addWidget(resetHeading, 0, 2);
    for (int number = PortMap::firstPort; number <= PortMap::lastPort; ++number) {
        Row& row = rows_[number - 1];
        row.field = new QComboBox(this);
        row.field->setObjectName(QStringLiteral("Com%1Field").arg(number));
        row.field->setEditable(true);
        row.field->setInsertPolicy(QComboBox::NoInsert);
        // Inline completion would turn a typed /dev/ttyUSB1 into a listed
        // /dev/ttyUSB10 behind the user's back.
        row.field->setCompleter(nullptr);
        row.field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.field->setMinimumContentsLength(fieldCharacters);
        row.reset = resetField(this, number);
        row.details = new QLabel(this);
        row.details->setObjectName(QStringLiteral("Com%1Details").arg(number));
        auto* name = new QLabel(QStringLiteral("Com %1").arg(number), this);
        name->setBuddy(row.field);
        rows->addWidget(name, number, 0);
        rows->addWidget(row.field, number, 1);
        rows->addWidget(row.reset, number, 2);
        rows->addWidget(row.details, number, 3);

        // The list shows each port with its details; the field takes the path alone.
        auto takePath = [field = row.field](int index) {
            if (index >= 0) field->setEditText(field->itemData(index).toString());
        };
        connect(row.field, &QComboBox::currentIndexChanged, this, takePath);
        connect(row.field, &QComboBox::activated, this, takePath);
        connect(row.field, &QComboBox::editTextChanged, this, [this, &row] { showDetails(row); });
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    refresh_ = buttons->addButton(QStringLiteral("&Refresh"), QDialogButtonBox::ActionRole);
    refresh_->setObjectName(QStringLiteral("RefreshButton"));
    refresh_->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(refresh_, &QPushButton::clicked, this, &PortSetupDialog::refresh);

    auto* hint = new QLabel(QStringLiteral("The device each entry of the port list opens: choose a "
                                           "serial port found on this machine or type a device "
                                           "path. An entry left as it is keeps following the "
                                           "ports plugged in. Where the board resets the target "
                                           "by DTR or RTS, the wait button does so first."),
                            this);
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addLayout(rows);
    layout->addWidget(buttons);

    refresh(); // fills the rows the file leaves to the ports found
    for (int number = PortMap::firstPort; number <= PortMap::lastPort; ++number) {
        if (!map_.names(number)) continue;
        field(number)->setEditText(map_.deviceFor(number));
        reset(number)->setCurrentIndex(
            reset(number)->findData(static_cast<int>(map_.resetFor(number))));
    }
}

// Reads the ports again; rows the user has not changed follow what is found.
void PortSetupDialog::refresh() {
    map_ = PortMap::parse(fileText_, detect_ ? detect_() : std::vector<DetectedPort>{});
    for (int number = PortMap::firstPort; number <= PortMap::lastPort; ++number) {
        Row& row = rows_[number - 1];
        const QString text = row.field->currentText();
        const bool untouched = !map_.names(number) && text == row.shownDefault;
        {
            const QSignalBlocker quiet(row.field); // the list changes, not the text
            row.field->clear();
            offerDetectedPorts(row.field);
            row.field->setCurrentIndex(-1);
        }
        if (untouched) row.shownDefault = map_.deviceFor(number);
        row.field->setEditText(untouched ? row.shownDefault : text);
        showDetails(row);
    }
}

void PortSetupDialog::offerDetectedPorts(QComboBox* field) const {
    for (const DetectedPort& port : map_.detectedPorts()) {
        field->addItem(withDetails(port.systemPath, port), port.systemPath);
        if (!port.byIdPath.isEmpty())
            field->addItem(withDetails(port.byIdPath, port), port.byIdPath);
    }
}

void PortSetupDialog::showDetails(const Row& row) const {
    const QString path = row.field->currentText().trimmed();
    const auto& ports = map_.detectedPorts();
    const auto port = std::find_if(ports.begin(), ports.end(), [&](const DetectedPort& p) {
        return path == p.systemPath || (!p.byIdPath.isEmpty() && path == p.byIdPath);
    });
    if (port != ports.end())
        row.details->setText(portDetails(*port));
    else if (path.isEmpty())
        row.details->setText(QStringLiteral("the next port found"));
    else
        row.details->setText(QFileInfo::exists(path) ? QString() : QStringLiteral("not present"));
}

PortNames PortSetupDialog::namesToSave() const {
    PortNames names;
    for (int number = PortMap::firstPort; number <= PortMap::lastPort; ++number) {
        const Row& row = rows_[number - 1];
        const QString text = row.field->currentText().trimmed();
        const ResetLines reset = chosenReset(row);
        const bool leftAtDefault =
            !map_.names(number) && text == row.shownDefault && reset == ResetLines::None;
        if (!leftAtDefault) names[number] = PortEntry{text, reset};
    }
    return names;
}

ResetLines PortSetupDialog::chosenReset(const Row& row) {
    return static_cast<ResetLines>(row.reset->currentData().toInt());
}

void PortSetupDialog::accept() {
    if (const auto problem = savePortNames(mapFile_, namesToSave())) {
        if (showMessage_)
            showMessage_(Message{"The port map could not be saved to " +
                                     QDir::toNativeSeparators(mapFile_).toStdString() + ".",
                                 program::title.toStdString(), Buttons::Ok, Icon::Exclamation,
                                 sentence(*problem)});
        return;
    }
    QDialog::accept();
}

void PortSetupDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QComboBox* chosen = field(chosenEntry_);
    chosen->setFocus(Qt::OtherFocusReason);
    chosen->lineEdit()->selectAll();
}

} // namespace korvel
