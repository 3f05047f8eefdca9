// A window with one plain and one password field, for reading over the accessibility bus from
// another process. Usage: FieldWindow <plain|password> <text>
// A line "plain" on standard input then moves the focus to the plain field.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool password = args.value(1) == QStringLiteral("password");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Field window"));
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QLineEdit;
    plain->setAccessibleName(QStringLiteral("plain"));
    auto* secret = new QLineEdit;
    secret->setEchoMode(QLineEdit::Password);
    secret->setAccessibleName(QStringLiteral("secret"));
    layout->addWidget(plain);
    layout->addWidget(secret);
    QLineEdit* field = password ? secret : plain;
    field->setText(args.value(2));
    window.resize(400, 120);
    window.show();
    window.activateWindow();
    field->setFocus();
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (!field->hasFocus()) {
            window.activateWindow();
            field->setFocus();
            return;
        }
        ready.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    ready.start(50);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(line, int(n)).contains("plain")) plain->setFocus();
    });
    return app.exec();
}
