#include "timing/BoardPlacement.h"
#include "timing/FinishDesk.h"
#include "timing/RaceSettings.h"
#include "timing/ui/MeranieTab.h"
#include "timing/ui/StartTab.h"
#include "timing/ui/VyslTab.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

// The spectator boards of the timing tab: shown, hidden and placed by their two buttons.

namespace {

// Gives a window its rectangle, its frame included.
void placeWindow(QWidget* window, const QRect& rect) {
    window->move(rect.topLeft());
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(rect.size() - frame);
}

} // namespace

void TMeranieTab::PlaceBoards() {
    const bool startOn = btnStartTabula->isChecked();
    const bool resultsOn = btnVyslTabula->isChecked();
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    const QList<QScreen*> all = QGuiApplication::screens();
    for (const QScreen* s : all)
        if (s != QGuiApplication::primaryScreen())
            screens.append(s->availableGeometry());
    const BoardPlacement::Rects rects =
        BoardPlacement::Place(BoardPlacement::Area(screens), startOn, resultsOn);

    if (startOn) {
        if (!m_startBoard) {
            m_startBoard = std::make_unique<TStartTabForm>(m_dm, m_beeper);
            // Closed with its own button: the toggle comes up with it.
            connect(m_startBoard.get(), &TStartTabForm::closedByOperator, this,
                    [this] { btnStartTabula->setChecked(false); });
        }
        m_startBoard->setWindowState(Qt::WindowNoState);
        m_startBoard->show();
        placeWindow(m_startBoard.get(), rects.start);
    } else if (m_startBoard) {
        m_startBoard->hide();
    }
    if (resultsOn) {
        if (!m_resultsBoard) {
            m_resultsBoard = std::make_unique<TVyslTabForm>(m_dm);
            connect(m_resultsBoard.get(), &TVyslTabForm::closedByOperator, this,
                    [this] { btnVyslTabula->setChecked(false); });
        }
        m_resultsBoard->show();
        placeWindow(m_resultsBoard.get(), rects.results);
        m_resultsBoard->SetOrdering(m_settings && m_settings->resultsBoardByCategory() ? VyslTab::ByCategory
                                                                                       : VyslTab::ByRace);
    } else if (m_resultsBoard) {
        m_resultsBoard->hide();
    }
    // The operator goes on typing in the main window.
    btnVyslTabula->window()->activateWindow();
}

TMeranieTab::~TMeranieTab() {
    // The boards go before the data module they read.
    m_startBoard.reset();
    m_resultsBoard.reset();
}

void TMeranieTab::TickBoards(double reading) {
    if (m_startBoard)
        guarded([&] { m_startBoard->Tick(reading); });
    if (m_resultsBoard)
        guarded([&] { m_resultsBoard->Tick(reading); });
}

void TMeranieTab::ShowOnBoard(const FinishDesk::EnteredFinish& finish) {
    if (m_resultsBoard)
        guarded([&] {
            m_resultsBoard->AddFinisher(finish.number, finish.name, finish.netTime, finish.placeOverall,
                                        finish.placeCategory, finish.race, finish.category);
        });
}
