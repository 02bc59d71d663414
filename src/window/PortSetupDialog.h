#pragma once

#include "MessageBoxes.h"
#include "PortDetection.h"
#include "PortMap.h"
#include "PortMapFile.h"

#include <QDialog>
#include <array>

class QComboBox;
class QLabel;
class QPushButton;

namespace korvel {

// File > Ports: which device each entry "Com 1" .. "Com 8" opens, and which
// modem lines the wait button resets the target by. Each row offers the
// detected ports and takes any typed path; OK writes the port map
// file, keeping the lines the user wrote there, and Cancel changes nothing.
// Rows the user leaves at their default stay out of the file, so that they
// keep following the ports found.
class PortSetupDialog : public QDialog {
public:
    // `chosenEntry` (1..8) is the row that has the focus, its text selected.
    PortSetupDialog(QString mapFile, PortDetection detect, int chosenEntry,
                    MessageFunction showMessage, QWidget* parent = nullptr);

    QComboBox* field(int number) const { return rows_.at(number - 1).field; }
    QLabel* details(int number) const { return rows_.at(number - 1).details; }
    QComboBox* reset(int number) const { return rows_.at(number - 1).reset; }
    QPushButton* refreshButton() const { return refresh_; }

    // Saves, then closes; stays open when the file could not be written.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QComboBox* field = nullptr;
        QComboBox* reset = nullptr; // none, DTR, RTS, both
        QLabel* details = nullptr;
        QString shownDefault; // what the dialog put in for an entry the file does not name
    };

    void refresh();
    void offerDetectedPorts(QComboBox* field) const;
    void showDetails(const Row& row) const;
    static ResetLines chosenReset(const Row& row);
    PortNames namesToSave() const;

    QString mapFile_;
    QString fileText_;
    PortDetection detect_;
    PortMap map_;
    MessageFunction showMessage_;
    int chosenEntry_;
    std::array<Row, PortMap::lastPort> rows_;
    QPushButton* refresh_ = nullptr;
};

} // namespace korvel
