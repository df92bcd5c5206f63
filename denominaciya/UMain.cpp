#include "UMain.h"

#include "Texts.h"

#include "zui/MainWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace denominaciya {

namespace dialogs {

namespace {
// Texts are shown as plain text: a server message or a path is never taken
// for markup.
int exec(QWidget* parent, QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, kCaption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return box.exec();
}
bool qtConfirm(QWidget* parent, const QString& text) {
    return exec(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}
// No parent: the notice is centred on the screen.
void qtMessage(QWidget*, const QString& text) {
    exec(nullptr, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}
void qtError(QWidget* parent, const QString& text) {
    exec(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}
} // namespace

std::function<bool(QWidget*, const QString&)> confirm = qtConfirm;
std::function<void(QWidget*, const QString&)> message = qtMessage;
std::function<void(QWidget*, const QString&)> error = qtError;

void restoreDefaults() {
    confirm = qtConfirm;
    message = qtMessage;
    error = qtError;
}

} // namespace dialogs

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    // The client library is loaded before any control exists.
    form_ = std::make_unique<Form>(static_cast<MainView&>(*this));

    setObjectName("frmMain");
    setWindowTitle(kCaption);
    setFont(QFont("Tahoma", 8));

    // Created in tab order (btnRun, E_DB, Edit2, E_Pass), which is also the
    // order of the focus chain.
    btnRun = new QPushButton(kRunButton, this);
    btnRun->setObjectName("btnRun");

    E_DB = new QLineEdit(kDefaultConnectionString, this);
    E_DB->setObjectName("E_DB");
    E_DB->setVisible(false);

    Edit2 = new QLineEdit(kDefaultDivisor, this);
    Edit2->setObjectName("Edit2");
    Edit2->setMaximumWidth(50);

    E_Pass = new QLineEdit(this);
    E_Pass->setObjectName("E_Pass");
    E_Pass->setEchoMode(QLineEdit::Password);

    Label1 = new QLabel(kPasswordLabel, this);
    Label1->setObjectName("Label1");
    Label1->setBuddy(E_Pass);

    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(Label1);
    passwordRow->addWidget(E_Pass, 1);
    auto* runRow = new QHBoxLayout;
    runRow->addWidget(Edit2);
    runRow->addWidget(btnRun, 1);
    auto* rows = new QVBoxLayout(this);
    rows->addLayout(passwordRow);
    rows->addLayout(runRow);
    rows->addWidget(E_DB);
    rows->addStretch(1);

    btnRun->setFocus();

    resize(210, 125);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    connect(btnRun, &QPushButton::clicked, this, &TfrmMain::btnRunClick);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::btnRunClick() {
    runHandler(static_cast<MainView&>(*this), [this] { form_->btnRunClick(); });
}

QString TfrmMain::E_PassText() const { return E_Pass->text(); }
QString TfrmMain::Edit2Text() const { return Edit2->text(); }
QString TfrmMain::E_DBText() const { return E_DB->text(); }
void TfrmMain::setE_DBText(const QString& text) { E_DB->setText(text); }
bool TfrmMain::confirm(const QString& text) { return dialogs::confirm(this, text); }
void TfrmMain::showMessage(const QString& text) { dialogs::message(this, text); }
void TfrmMain::showError(const QString& text) { dialogs::error(this, text); }

int runMainWindow() {
    return zavron::runMainWindow([] { return std::make_unique<TfrmMain>(); },
                                 [](const QString& text) { dialogs::error(nullptr, text); });
}

} // namespace denominaciya
