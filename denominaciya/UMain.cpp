#include "UMain.h"

#include "Texts.h"

#include "zui/MainWindow.h"
#include "zui/MessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace denominaciya {

namespace {
// Every box of the window has the window's caption and goes through the
// boxes of zui/MessageBox.h, which a test can answer.
zavron::Box box(const QString& text, zavron::BoxStyle style) {
    return zavron::box(text, kCaption, style);
}
} // namespace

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

QString TfrmMain::E_PassText() const {
    return E_Pass->text();
}
QString TfrmMain::Edit2Text() const {
    return Edit2->text();
}
QString TfrmMain::E_DBText() const {
    return E_DB->text();
}
void TfrmMain::setE_DBText(const QString& text) {
    E_DB->setText(text);
}
// The question defaults to No: dividing again cannot be undone.
bool TfrmMain::confirm(const QString& text) {
    zavron::Box question = box(text, zavron::style::QuestionYesNo);
    question.defaultButton = zavron::Answer::No;
    return zavron::showBox(this, question) == zavron::Answer::Yes;
}
// The notice is centred on the screen.
void TfrmMain::showMessage(const QString& text) {
    zavron::Box notice = box(text, zavron::style::Notice);
    notice.centred = true;
    zavron::showBox(this, notice);
}
void TfrmMain::showError(const QString& text) {
    zavron::showBox(this, box(text, zavron::style::ErrorOk));
}

int runMainWindow() {
    return zavron::runMainWindow(
        [] { return std::make_unique<TfrmMain>(); },
        [](const QString& text) { zavron::showBox(nullptr, box(text, zavron::style::ErrorOk)); });
}

} // namespace denominaciya
