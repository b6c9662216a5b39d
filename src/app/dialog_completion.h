#pragma once

// A file dialog's completion list goes with the dialog.

class QFileDialog;

// The list that completes typed paths closes when the dialog does, also when
// Enter in the list accepted the dialog; left open it would cover the window
// and take the next key.
void CloseCompletionWithDialog(QFileDialog* Dialog);
