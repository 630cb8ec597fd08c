#pragma once

#include "desk/WebPublish.h"

#include <QGroupBox>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class StopkyLog;
class TDM;

// The group "Zverejnenie" of the race settings window: the results on the club's web server
// ([Web] UploadUrl). It starts with the program when the settings name a server and uploads from a
// thread of its own, so the window never waits for the network. Its line shows when the results last
// went up and the address visitors open; a failure is shown once in the main window's status line
// and written into kolmary.log, never in a box, and tried again at the next interval. The password,
// when the server wants one that neither ~/.netrc nor an SSH key gives, is typed into the box that
// "Heslo..." opens and kept in memory for this run only.
class PublishBox : public QGroupBox {
    Q_OBJECT
public:
    // The uploader and the static page come from the platform.
    using UploaderFactory = std::function<std::unique_ptr<WebUploader>()>;
    PublishBox(TDM& dm, UploaderFactory makeUploader, std::function<QByteArray()> page,
               QWidget* parent = nullptr);
    ~PublishBox() override;

    bool publishing() const { return m_runner != nullptr; }

signals:
    // A message for the main window's status line.
    void statusMessage(const QString& text);
    // A round of uploads has ended and its outcome is shown.
    void roundShown();

private:
    class Runner;
    void turn(bool on);
    void btnZverejnenieHesloClick();
    void roundDone(const WebPublish::Round& round);
    void showLine();

    QCheckBox* cbZverejnenie = nullptr;
    QLabel* lZverejnenie = nullptr;
    QPushButton* btnZverejnenieHeslo = nullptr;
    TDM& m_dm;
    UploaderFactory m_makeUploader;
    std::function<QByteArray()> m_page;
    WebPublish::Settings m_settings;
    std::unique_ptr<StopkyLog> m_log;
    std::unique_ptr<Runner> m_runner;
    QString m_password;
    QDateTime m_lastUpload;
    QString m_problem;
};
