/*
 * Shows, places and hides two board windows according to the checked state of their buttons, and
 * passes readings and finishes on to them. Each board is created when first switched on and
 * afterwards only hidden, so it lives until the tab is destroyed. PlaceBoards and hideBoards share
 * the remembered place of the main window, and both end with the keyboard back in the grid.
 */
#include "timing/BoardPlacement.h"
#include "timing/FinishDesk.h"
#include "timing/RaceSettings.h"
#include "timing/ui/MeranieTab.h"
#include "timing/ui/StartTab.h"
#include "timing/ui/VyslTab.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <utility>

// The spectator boards of the timing tab: shown, hidden and placed by their two buttons.

namespace {

// Gives a window its rectangle, its frame included.
void placeWindow(QWidget* window, const QRect& rect) {
    // move() sets the corner of the frame but resize() the area inside it, so the frame is
    // subtracted: 800 x 600 with a frame adding 16 x 39 gives an inner size of 784 x 561.
    window->move(rect.topLeft());
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window->resize(rect.size() - frame);
}

} // namespace

void TMeranieTab::PlaceBoards() {
    const bool startOn = btnStartTabula->isChecked();
    const bool resultsOn = btnVyslTabula->isChecked();
    QWidget* mainWindow = btnVyslTabula->window();
    QList<QRect> screens;
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    const QList<QScreen*> all = QGuiApplication::screens();
    for (const QScreen* s : all)
        if (s != QGuiApplication::primaryScreen())
            screens.append(s->availableGeometry());
    if (!startOn && !resultsOn) {
        hideBoards();
        return;
    }
    const BoardPlacement::Layout layout = BoardPlacement::Arrange(screens, mainWindow->frameGeometry());
    const BoardPlacement::Rects rects = BoardPlacement::Place(layout.boards, startOn, resultsOn);
    // On one screen the main window makes room for the boards beside it; it goes back where it was
    // when both boards are hidden again.
    if (!layout.mainWindow.isEmpty() && mainWindow->isVisible()) {
        // Only the first placement is remembered; a later call would find the window already moved
        // and lose the place to return to.
        if (!m_mainBeforeBoards)
            m_mainBeforeBoards = mainWindow->frameGeometry();
        if (mainWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            mainWindow->showNormal();
        placeWindow(mainWindow, layout.mainWindow);
        // Read back after the move, so hideBoards compares with the position the window really
        // got.
        m_mainPlacedAt = mainWindow->pos();
    }

    if (startOn) {
        if (!m_startBoard) {
            m_startBoard = std::make_unique<TStartTabForm>(m_dm, m_beeper);
            m_startBoard->setAttribute(Qt::WA_ShowWithoutActivating);
            // Closed with its own button: the toggle comes up with it.
            connect(m_startBoard.get(), &TStartTabForm::closedByOperator, this,
                    [this] { btnStartTabula->setChecked(false); });
        }
        // A minimized or maximized board would not take the rectangle, so its state is reset
        // first.
        m_startBoard->setWindowState(Qt::WindowNoState);
        placeWindow(m_startBoard.get(), rects.start);
        m_startBoard->show();
        // Placed again because the frame's size is known only once the window has been shown;
        // before that it counts as zero.
        placeWindow(m_startBoard.get(), rects.start);
    } else if (m_startBoard) {
        m_startBoard->hide();
    }
    if (resultsOn) {
        if (!m_resultsBoard) {
            m_resultsBoard = std::make_unique<TVyslTabForm>(m_dm);
            m_resultsBoard->setAttribute(Qt::WA_ShowWithoutActivating);
            connect(m_resultsBoard.get(), &TVyslTabForm::closedByOperator, this,
                    [this] { btnVyslTabula->setChecked(false); });
        }
        placeWindow(m_resultsBoard.get(), rects.results);
        m_resultsBoard->show();
        placeWindow(m_resultsBoard.get(), rects.results);
        m_resultsBoard->SetOrdering(m_settings && m_settings->resultsBoardByCategory() ? VyslTab::ByCategory
                                                                                       : VyslTab::ByRace);
    } else if (m_resultsBoard) {
        m_resultsBoard->hide();
    }
    // The operator goes on typing in the main window.
    mainWindow->activateWindow();
    focusTypingCell();
}

void TMeranieTab::hideBoards() {
    if (m_startBoard)
        m_startBoard->hide();
    if (m_resultsBoard)
        m_resultsBoard->hide();
    QWidget* mainWindow = btnVyslTabula->window();
    // The remembered place is cleared in any case, but used only if the main window still stands
    // where it was put; one the operator has moved stays there.
    if (const std::optional<QRect> before = std::exchange(m_mainBeforeBoards, std::nullopt);
        before && mainWindow->pos() == m_mainPlacedAt)
        placeWindow(mainWindow, *before);
    mainWindow->activateWindow();
    focusTypingCell();
}

TMeranieTab::~TMeranieTab() {
    // The boards go before the data module they read.
    m_startBoard.reset();
    m_resultsBoard.reset();
}

// Hidden boards get the reading too. Each has its own guard, so an error in one does not keep the
// reading from the other.
void TMeranieTab::TickBoards(double reading) {
    if (m_startBoard)
        guarded([&] { m_startBoard->Tick(reading); });
    if (m_resultsBoard)
        guarded([&] { m_resultsBoard->Tick(reading); });
}

// Until the results board has been created, a finish is not passed on here.
void TMeranieTab::ShowOnBoard(const FinishDesk::EnteredFinish& finish) {
    if (m_resultsBoard)
        guarded([&] {
            m_resultsBoard->AddFinisher(finish.number, finish.name, finish.netTime, finish.placeOverall,
                                        finish.placeCategory, finish.race, finish.category);
        });
}
