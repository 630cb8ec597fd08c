/*
 * Builds the main form and, on request, the settings form over one data module, links the two, and
 * lets a fixture replace the whole window in one call.
 */
#include "tests/support/MainWindowFixture.h"

#include <QTabWidget>

MainWindow::MainWindow(TDM& dm, Settings settings, Beeper* beeper)
    : m_form(std::make_unique<TKolmary1Form>(dm, m_platform.frameServices(beeper))) {
    if (settings == Settings::With) {
        m_settings = std::make_unique<TKolmary2Form>(dm, m_platform.frameServices(beeper), m_form.get());
        m_form->setSettingsForm(m_settings.get());
    }
}

MainWindow::~MainWindow() {
    m_settings.reset(); // before the window it belongs to
    m_form.reset();
}

void MainWindow::show(QWidget* TKolmary1Form::*page) {
    m_form->show();
    if (page)
        m_form->pcKolmary->setCurrentWidget(m_form.get()->*page);
}

TKolmary1Form& MainWindowFixture::open(QWidget* TKolmary1Form::*page, MainWindow::Settings settings) {
    // The old window is destroyed first; the assignment alone would build the new one while the
    // old still stood over the data module.
    window.reset();
    window = std::make_unique<MainWindow>(*env.dm, settings);
    w = &window->form();
    window->show(page);
    return *w;
}
