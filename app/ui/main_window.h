#pragma once
// placeholder: not written yet
#include <QMainWindow>
