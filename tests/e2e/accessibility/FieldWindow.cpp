// A window with one plain and one password field, for reading over the accessibility bus from
// another process. Usage: FieldWindow <plain|password> <text>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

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
    return app.exec();
}
