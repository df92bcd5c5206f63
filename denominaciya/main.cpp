// Denominaciya: divides every money amount of the store database by a divisor.

#include "UMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return denominaciya::runMainWindow();
}
