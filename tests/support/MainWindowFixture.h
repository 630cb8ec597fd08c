#pragma once

#include "app/services/PlatformServices.h"
#include "app/ui/Kolmary1.h"
#include "app/ui/Kolmary2.h"
#include "tests/support/TestSupport.h"

#include <QTest>
#include <memory>

// The main window as the program's start-up builds it over a data module: with the platform's
// services (the tone is silent without a sound device), and, when asked, the race settings window set
// into it (made over the main window, as the program makes it).
class MainWindow {
public:
    enum class Settings { Without, With };
    // The beeper, when given, takes the place of the platform's tone.
    explicit MainWindow(TDM& dm, Settings settings = Settings::Without, Beeper* beeper = nullptr);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    TKolmary1Form& form() const { return *m_form; }
    TKolmary1Form* operator->() const { return m_form.get(); }
    TKolmary2Form* settings() const { return m_settings.get(); }
    // Shows the window, on the page of its tabs when one is given.
    void show(QWidget* TKolmary1Form::*page = nullptr);

private:
    PlatformServices m_platform;
    std::unique_ptr<TKolmary1Form> m_form;
    std::unique_ptr<TKolmary2Form> m_settings;
};

// A data folder of its own and the main window over it, opened once the test has filled the database.
struct MainWindowFixture {
    TestEnv env;
    std::unique_ptr<MainWindow> window;
    TKolmary1Form* w = nullptr;

    // Opens the main window (again) over the data module and shows it, on the page when one is given.
    TKolmary1Form& open(QWidget* TKolmary1Form::*page = nullptr,
                        MainWindow::Settings settings = MainWindow::Settings::Without);
};

// A control of a window by its object name; the test fails when there is none.
template <class T> T* control(const QObject* window, const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(QLatin1String(name))), __FILE__,
                     __LINE__);
    return found;
}
