#pragma once

// The picture preview beside the open dialog's file list.

class QFileDialog;

// Adds a pane to the dialog that shows the current file's picture, scaled
// to fit; a file that is no PNG picture, or one too large to decode for a
// glance, leaves it empty.
void AddPicturePreview(QFileDialog* Dialog);
