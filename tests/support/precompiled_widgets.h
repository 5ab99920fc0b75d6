// The precompiled headers of the test programs of the widget folders: the engine set and the widgets
// their sources use most.
#pragma once

#include "tests/support/precompiled.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
