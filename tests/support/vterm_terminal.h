/*
 * Wraps one libvterm instance: the constructor wires it up, feed() pushes bytes through its
 * parser, and the accessors read back cells, size and cursor position. Cursor visibility, blinking
 * and shape arrive instead through static callbacks, which find their object by the user pointer
 * and keep the latest value in it. The same route fills the fault list, which grows over the
 * object's whole life.
 */
#pragma once
// libvterm (Debian's libvterm-dev) as a terminal for renderer tests: an emulator
// written apart from this project, so that it does not share the renderer's
// assumptions the way VirtualTerminal does. UTF-8 is on; what libvterm does not
// recognise, and any bell, is noted as a fault. Rows and columns are 1-based.

#include <vterm.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorpax::support {

class VtermTerminal {
 public:
  VtermTerminal(int rows, int columns) : vt_(vterm_new(rows, columns)) {
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    screenCallbacks_.settermprop = &VtermTerminal::onTermProp;
    screenCallbacks_.bell = &VtermTerminal::onBell;
    // libvterm keeps the address of the callback table and of this object, not copies. Both must
    // stay where they are until vterm_free(), which is why copying is deleted and the tables are
    // members.
    vterm_screen_set_callbacks(screen_, &screenCallbacks_, this);
    fallbacks_.control = &VtermTerminal::onControl;
    fallbacks_.escape = &VtermTerminal::onEscape;
    fallbacks_.csi = &VtermTerminal::onCsi;
    fallbacks_.osc = &VtermTerminal::onString;
    fallbacks_.dcs = &VtermTerminal::onString;
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks_, this);
    // The hard reset comes after the callbacks are set, so that the cursor properties it announces
    // reach the fields below.
    vterm_screen_reset(screen_, 1);
  }
  ~VtermTerminal() { vterm_free(vt_); }
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  void feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    // Damage that libvterm has gathered is flushed at once, so no update stays pending between two
    // calls.
    vterm_screen_flush_damage(screen_);
  }

  // The new size; the contents are whatever libvterm keeps of the old ones.
  void resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

  int rows() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return rows;
  }
  int columns() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return columns;
  }

  // Takes 1-based positions and hands libvterm 0-based ones: cell(1, 1) asks for position 0, 0.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  int cursorRow() const { return cursor().row + 1; }
  int cursorColumn() const { return cursor().col + 1; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool cursorBlinks() const { return cursorBlink_; }

  const std::vector<std::string>& faults() const { return faults_; }

 private:
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    return pos;
  }

  static VtermTerminal& self(void* user) { return *static_cast<VtermTerminal*>(user); }

  // The property decides which member of the value is valid: boolean for the first two, number for
  // the shape. Other properties are accepted and dropped.
  static int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    VtermTerminal& t = self(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) t.cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORBLINK) t.cursorBlink_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) t.cursorShape_ = value->number;
    return 1;
  }
  static int onBell(void* user) {
    self(user).faults_.push_back("bell");
    return 1;
  }
  static int onControl(unsigned char control, void* user) {
    self(user).faults_.push_back("unrecognised control " + std::to_string(control));
    return 1;
  }
  static int onEscape(const char* bytes, std::size_t length, void* user) {
    self(user).faults_.push_back("unrecognised ESC " + std::string(bytes, length));
    return 1;
  }
  // Rebuilds the sequence as readable text, with the leader first and the command last. Leader and
  // intermediates may be null.
  static int onCsi(const char* leader, const long args[], int argCount, const char* intermediates,
                   char command, void* user) {
    std::string text = "unrecognised CSI ";
    if (leader != nullptr) text += leader;
    for (int i = 0; i < argCount; ++i) {
      if (i > 0) text += ';';
      // CSI_ARG strips the flag bit that libvterm packs into an argument when a sub-parameter
      // follows.
      text += std::to_string(CSI_ARG(args[i]));
    }
    if (intermediates != nullptr) text += intermediates;
    self(user).faults_.push_back(text + command);
    return 1;
  }
  static int onString(const char*, std::size_t, void* user) {
    self(user).faults_.push_back("unrecognised OSC or DCS");
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  VTermScreenCallbacks screenCallbacks_{};
  VTermParserCallbacks fallbacks_{};
  bool cursorVisible_ = true;
  bool cursorBlink_ = false;
  int cursorShape_ = 0;
  std::vector<std::string> faults_;
};

}  // namespace vorpax::support
