// The file dialogs: the file and folder operations ("Ｆ新規" ... "Ｆ作成"),
// counting and listing the files of a folder ("ﾌｧｲﾙ数", "Ｆ列挙") and the
// file-size conditions M and N. Their parameters as forms, and the dialogs
// that edit them.
#pragma once

#include <string>
#include <string_view>

#include "shell/dialogs/data_dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kx::shell {

// --- "ﾌｧｲﾙ・ﾌｫﾙﾀﾞの選択" ------------------------------------------------------

// The panels of the file-operation dialog; the step's tag decides.
enum class FileGroup { NewFile, NewFolder, Write, Read, LineCount, CopyMove, Rename, Delete };
// The panel of a CP932 tag ("Ｆｺﾋﾟｰ" and "Ｆ移動" share one); NewFile for a
// tag that is not a file operation.
FileGroup FileGroupOf(std::string_view tag);

struct FileOperationForm {
  FileGroup group = FileGroup::NewFile;
  std::string path;               // file, folder, source or old name ("," as typed)
  std::string second;             // target, new name, text to write, or destination
  bool folder = false;            // copy, move, delete: a folder's contents
  bool ignoreSubfolders = false;  // copy, move, delete of a folder: ",f"
  bool deleteFolder = false;      // delete of a folder: ",a"
  bool stripLineEnds = false;     // read: ",改行除去"
  bool append = false;            // write: ",add"
};
FileOperationForm ParseFileOperation(FileGroup group, const std::string& param);
// True when the names the operation needs are filled in.
bool FileOperationComplete(const FileOperationForm& f);
// The parameter, or "" with `message` set when the form is refused.
std::string ComposeFileOperation(const FileOperationForm& f, std::string& message);

class FileOperationDialog : public DataDialog {
  Q_OBJECT
 public:
  FileOperationDialog(FileGroup group, const std::string& param, QWidget* parent = nullptr);
  FileOperationForm Form() const;

  QLineEdit* PathBox() const { return path_; }
  QLineEdit* SecondBox() const { return second_; }  // target, new name, text or destination
  QCheckBox* FolderBox() const { return folder_; }
  QCheckBox* IgnoreSubfoldersBox() const { return ignore_; }
  QCheckBox* DeleteFolderBox() const { return deleteFolder_; }
  QCheckBox* StripLineEndsBox() const { return strip_; }
  QCheckBox* AppendBox() const { return append_; }
  QLabel* PathLabel() const { return pathLabel_; }
  QLabel* SecondLabel() const { return secondLabel_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;
  void Sync() override;

 private:
  void BrowsePath();
  void BrowseSecond();
  bool HasSecond() const;

  FileGroup group_;
  QLabel* pathLabel_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* pathBrowse_ = nullptr;
  QLabel* secondLabel_ = nullptr;
  QLineEdit* second_ = nullptr;
  QPushButton* secondBrowse_ = nullptr;
  QCheckBox* folder_ = nullptr;
  QCheckBox* ignore_ = nullptr;
  QCheckBox* deleteFolder_ = nullptr;
  QCheckBox* strip_ = nullptr;
  QCheckBox* append_ = nullptr;
};

// --- "ﾌｧｲﾙ数ｵﾌﾟｼｮﾝ", "ﾌｧｲﾙ名の列挙オプション" ----------------------------------

struct FolderFilesForm {
  std::string folder;
  bool recursive = false;
  std::string destination;  // as typed; stored with "$" around unless "!CLIP!"
};
FolderFilesForm ParseFolderFiles(const std::string& param);
std::string ComposeFolderFiles(const FolderFilesForm& f, std::string& message);

class FolderFilesDialog : public DataDialog {
  Q_OBJECT
 public:
  enum class Kind { Count, List };  // "ﾌｧｲﾙ数", "Ｆ列挙"
  FolderFilesDialog(Kind kind, const std::string& param, QWidget* parent = nullptr);

  QLineEdit* FolderBox() const { return folder_; }
  QCheckBox* RecursiveBox() const { return recursive_; }
  QLineEdit* DestinationBox() const { return destination_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;

 private:
  QLineEdit* folder_ = nullptr;
  QCheckBox* recursive_ = nullptr;
  QLineEdit* destination_ = nullptr;
};

// --- "ﾌｧｲﾙｻｲｽﾞによる条件判断" (conditions M and N) ------------------------------

struct FileSizeForm {
  std::string file;  // as typed
  int size = 0;      // bytes
};
FileSizeForm ParseFileSize(const std::string& param);
// The parameter, or "" with `message` set when the form is refused.
std::string ComposeFileSize(const FileSizeForm& f, std::string& message);

class FileSizeDialog : public DataDialog {
  Q_OBJECT
 public:
  FileSizeDialog(char code, const std::string& param, QWidget* parent = nullptr);

  QLineEdit* FileBox() const { return file_; }
  QSpinBox* SizeBox() const { return size_; }

 protected:
  std::string Compose(std::string& msg) const override;
  bool Complete() const override;

 private:
  QLineEdit* file_ = nullptr;
  QSpinBox* size_ = nullptr;
};

}  // namespace kx::shell
