# Fails when one of FILES includes a Qt Widgets header, and touches STAMP otherwise.
# Usage: cmake -DSTAMP=file -DFILES="a.h;a.cpp" -P no_widgets.cmake
# Qt Widgets' headers are known by their module's name, or by the classes of it that a library
# with no widgets would be tempted to reach for.
set(widget_headers
    "QtWidgets" "QWidget" "QApplication" "QMainWindow" "QDialog" "QDialogButtonBox"
    "QMessageBox" "QFileDialog" "QProgressDialog" "QMenu" "QMenuBar" "QActionGroup\\.h"
    "QLabel" "QLineEdit" "QPlainTextEdit" "QTextEdit" "QPushButton" "QRadioButton" "QCheckBox"
    "QGroupBox" "QLayout" "QBoxLayout" "QVBoxLayout" "QHBoxLayout" "QGridLayout" "QToolTip"
    "QStyle" "QScrollBar" "QAbstractButton" "QAbstractScrollArea" "QChartView" "QtCharts")
list(JOIN widget_headers "|" alternatives)
set(found "")
foreach(file IN LISTS FILES)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        if(line MATCHES "[<\"/](${alternatives})[>\"./]")
            string(APPEND found "\n  ${file}: ${line}")
        endif()
    endforeach()
endforeach()
if(found)
    message(FATAL_ERROR "pass/ must not include Qt Widgets headers:${found}")
endif()
file(TOUCH ${STAMP})
