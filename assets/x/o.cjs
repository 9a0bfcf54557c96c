/* Tandrel's skin: a Qt style sheet in parts; see SkinFramework.h for the part markers. */
QWidget#Form1 {
    background-color: #eef3f7;
}
QTreeView#ListView1 {
    background-color: #ffffff;
    border: 1px solid #9fb4c4;
    selection-background-color: #1f5f8b;
    selection-color: #ffffff;
}
QHeaderView::section {
    background-color: #dbe8f2;
    color: #1f3b52;
    border: none;
    border-bottom: 1px solid #9fb4c4;
    padding: 2px 6px;
}
QLineEdit#Text2 {
    background-color: #ffffff;
    border: 1px solid #9fb4c4;
    border-radius: 3px;
    padding: 1px 4px;
}
QProgressBar#ProgressBar1 {
    background-color: #ffffff;
    border: 1px solid #9fb4c4;
    border-radius: 3px;
}
QProgressBar#ProgressBar1::chunk {
    background-color: #3d8bbf;
}
/* @frames */
QGroupBox {
    background-color: #eef3f7;
    border: 1px solid #b9cad7;
    border-radius: 4px;
    margin-top: 8px;
    color: #1f3b52;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 3px;
}
QRadioButton {
    background-color: transparent;
    color: #1f3b52;
}
QRadioButton::indicator {
    width: 11px;
    height: 11px;
    border: 1px solid #6f8799;
    border-radius: 6px;
    background-color: #ffffff;
}
QRadioButton::indicator:checked {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 #1f5f8b, stop: 0.5 #1f5f8b, stop: 0.6 #ffffff, stop: 1 #ffffff);
}
/* @buttons */
QPushButton {
    background-color: #f8fbfd;
    color: #1f3b52;
    border: 1px solid #9fb4c4;
    border-radius: 4px;
}
QPushButton:hover {
    background-color: #e3eef6;
    border-color: #3d8bbf;
}
QPushButton:pressed {
    background-color: #cfe1ee;
}
/* @dialogs */
QMessageBox {
    background-color: #eef3f7;
}
QMessageBox QPushButton {
    min-width: 72px;
    padding: 3px 10px;
}
