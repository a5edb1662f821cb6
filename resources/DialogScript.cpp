/*
 * Reads a dialog template written in resource-script form (an id, DIALOGEX and a rectangle,
 * optional STYLE, EXSTYLE, CAPTION and FONT statements, then control statements between BEGIN and
 * END or braces) into a DialogTemplate. Lexer produces one token per call, tracking lines and
 * skipping blanks and comments; Parser keeps a single token of lookahead and descends through
 * small helpers that return false at the first problem. Errors go into the caller's ScriptError,
 * where only the first message is kept, with its line. Control defaults, style and id names and
 * window classes come from the constant tables, which the public DialogScript lookups also use.
 */
#include "resources/DialogScript.h"

#include <array>
#include <cstdint>
#include <string_view>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// One entry of a name table; lookup compares names exactly and case-sensitively, and several names
// may share a value.
struct NamedValue
{
    std::u16string_view name;
    std::uint32_t value;
};

// Style and extended style names with their Windows values.
constexpr NamedValue kStyles[] = {
    // Window styles
    {u"WS_OVERLAPPED", 0x00000000},
    {u"WS_POPUP", 0x80000000},
    {u"WS_CHILD", 0x40000000},
    {u"WS_MINIMIZE", 0x20000000},
    {u"WS_VISIBLE", 0x10000000},
    {u"WS_DISABLED", 0x08000000},
    {u"WS_CLIPSIBLINGS", 0x04000000},
    {u"WS_CLIPCHILDREN", 0x02000000},
    {u"WS_MAXIMIZE", 0x01000000},
    {u"WS_CAPTION", 0x00C00000},
    {u"WS_BORDER", 0x00800000},
    {u"WS_DLGFRAME", 0x00400000},
    {u"WS_VSCROLL", 0x00200000},
    {u"WS_HSCROLL", 0x00100000},
    {u"WS_SYSMENU", 0x00080000},
    {u"WS_THICKFRAME", 0x00040000},
    {u"WS_GROUP", 0x00020000},
    {u"WS_TABSTOP", 0x00010000},
    {u"WS_MINIMIZEBOX", 0x00020000},
    {u"WS_MAXIMIZEBOX", 0x00010000},
    // Extended window styles
    {u"WS_EX_DLGMODALFRAME", 0x00000001},
    {u"WS_EX_NOPARENTNOTIFY", 0x00000004},
    {u"WS_EX_TOPMOST", 0x00000008},
    {u"WS_EX_ACCEPTFILES", 0x00000010},
    {u"WS_EX_TRANSPARENT", 0x00000020},
    {u"WS_EX_TOOLWINDOW", 0x00000080},
    {u"WS_EX_WINDOWEDGE", 0x00000100},
    {u"WS_EX_CLIENTEDGE", 0x00000200},
    {u"WS_EX_CONTEXTHELP", 0x00000400},
    {u"WS_EX_RIGHT", 0x00001000},
    {u"WS_EX_RTLREADING", 0x00002000},
    {u"WS_EX_LEFTSCROLLBAR", 0x00004000},
    {u"WS_EX_CONTROLPARENT", 0x00010000},
    {u"WS_EX_STATICEDGE", 0x00020000},
    {u"WS_EX_APPWINDOW", 0x00040000},
    // Dialog styles
    {u"DS_ABSALIGN", 0x0001},
    {u"DS_SYSMODAL", 0x0002},
    {u"DS_3DLOOK", 0x0004},
    {u"DS_FIXEDSYS", 0x0008},
    {u"DS_NOFAILCREATE", 0x0010},
    {u"DS_LOCALEDIT", 0x0020},
    {u"DS_SETFONT", 0x0040},
    {u"DS_MODALFRAME", 0x0080},
    {u"DS_NOIDLEMSG", 0x0100},
    {u"DS_SETFOREGROUND", 0x0200},
    {u"DS_CONTROL", 0x0400},
    {u"DS_CENTER", 0x0800},
    {u"DS_CENTERMOUSE", 0x1000},
    {u"DS_CONTEXTHELP", 0x2000},
    {u"DS_SHELLFONT", 0x0048},
    // Static controls
    {u"SS_LEFT", 0x0000},
    {u"SS_CENTER", 0x0001},
    {u"SS_RIGHT", 0x0002},
    {u"SS_ICON", 0x0003},
    {u"SS_BLACKRECT", 0x0004},
    {u"SS_GRAYRECT", 0x0005},
    {u"SS_WHITERECT", 0x0006},
    {u"SS_BLACKFRAME", 0x0007},
    {u"SS_GRAYFRAME", 0x0008},
    {u"SS_WHITEFRAME", 0x0009},
    {u"SS_SIMPLE", 0x000B},
    {u"SS_LEFTNOWORDWRAP", 0x000C},
    {u"SS_OWNERDRAW", 0x000D},
    {u"SS_BITMAP", 0x000E},
    {u"SS_ETCHEDHORZ", 0x0010},
    {u"SS_ETCHEDVERT", 0x0011},
    {u"SS_ETCHEDFRAME", 0x0012},
    {u"SS_NOPREFIX", 0x0080},
    {u"SS_NOTIFY", 0x0100},
    {u"SS_CENTERIMAGE", 0x0200},
    {u"SS_RIGHTJUST", 0x0400},
    {u"SS_REALSIZEIMAGE", 0x0800},
    {u"SS_SUNKEN", 0x1000},
    {u"SS_EDITCONTROL", 0x2000},
    {u"SS_ENDELLIPSIS", 0x4000},
    {u"SS_PATHELLIPSIS", 0x8000},
    {u"SS_WORDELLIPSIS", 0xC000},
    // Buttons
    {u"BS_PUSHBUTTON", 0x0000},
    {u"BS_DEFPUSHBUTTON", 0x0001},
    {u"BS_CHECKBOX", 0x0002},
    {u"BS_AUTOCHECKBOX", 0x0003},
    {u"BS_RADIOBUTTON", 0x0004},
    {u"BS_3STATE", 0x0005},
    {u"BS_AUTO3STATE", 0x0006},
    {u"BS_GROUPBOX", 0x0007},
    {u"BS_AUTORADIOBUTTON", 0x0009},
    {u"BS_OWNERDRAW", 0x000B},
    {u"BS_LEFTTEXT", 0x0020},
    {u"BS_TEXT", 0x0000},
    {u"BS_ICON", 0x0040},
    {u"BS_BITMAP", 0x0080},
    {u"BS_LEFT", 0x0100},
    {u"BS_RIGHT", 0x0200},
    {u"BS_CENTER", 0x0300},
    {u"BS_TOP", 0x0400},
    {u"BS_BOTTOM", 0x0800},
    {u"BS_VCENTER", 0x0C00},
    {u"BS_PUSHLIKE", 0x1000},
    {u"BS_MULTILINE", 0x2000},
    {u"BS_NOTIFY", 0x4000},
    {u"BS_FLAT", 0x8000},
    // Edit controls
    {u"ES_LEFT", 0x0000},
    {u"ES_CENTER", 0x0001},
    {u"ES_RIGHT", 0x0002},
    {u"ES_MULTILINE", 0x0004},
    {u"ES_UPPERCASE", 0x0008},
    {u"ES_LOWERCASE", 0x0010},
    {u"ES_PASSWORD", 0x0020},
    {u"ES_AUTOVSCROLL", 0x0040},
    {u"ES_AUTOHSCROLL", 0x0080},
    {u"ES_NOHIDESEL", 0x0100},
    {u"ES_OEMCONVERT", 0x0400},
    {u"ES_READONLY", 0x0800},
    {u"ES_WANTRETURN", 0x1000},
    {u"ES_NUMBER", 0x2000},
    // Combo boxes
    {u"CBS_SIMPLE", 0x0001},
    {u"CBS_DROPDOWN", 0x0002},
    {u"CBS_DROPDOWNLIST", 0x0003},
    {u"CBS_OWNERDRAWFIXED", 0x0010},
    {u"CBS_OWNERDRAWVARIABLE", 0x0020},
    {u"CBS_AUTOHSCROLL", 0x0040},
    {u"CBS_OEMCONVERT", 0x0080},
    {u"CBS_SORT", 0x0100},
    {u"CBS_HASSTRINGS", 0x0200},
    {u"CBS_NOINTEGRALHEIGHT", 0x0400},
    {u"CBS_DISABLENOSCROLL", 0x0800},
    {u"CBS_UPPERCASE", 0x2000},
    {u"CBS_LOWERCASE", 0x4000},
    // List boxes
    {u"LBS_NOTIFY", 0x0001},
    {u"LBS_SORT", 0x0002},
    {u"LBS_NOREDRAW", 0x0004},
    {u"LBS_MULTIPLESEL", 0x0008},
    {u"LBS_OWNERDRAWFIXED", 0x0010},
    {u"LBS_OWNERDRAWVARIABLE", 0x0020},
    {u"LBS_HASSTRINGS", 0x0040},
    {u"LBS_USETABSTOPS", 0x0080},
    {u"LBS_NOINTEGRALHEIGHT", 0x0100},
    {u"LBS_MULTICOLUMN", 0x0200},
    {u"LBS_WANTKEYBOARDINPUT", 0x0400},
    {u"LBS_EXTENDEDSEL", 0x0800},
    {u"LBS_DISABLENOSCROLL", 0x1000},
    {u"LBS_NODATA", 0x2000},
    {u"LBS_NOSEL", 0x4000},
    {u"LBS_STANDARD", 0x00A00003},
    // List views
    {u"LVS_ICON", 0x0000},
    {u"LVS_REPORT", 0x0001},
    {u"LVS_SMALLICON", 0x0002},
    {u"LVS_LIST", 0x0003},
    {u"LVS_SINGLESEL", 0x0004},
    {u"LVS_SHOWSELALWAYS", 0x0008},
    {u"LVS_SORTASCENDING", 0x0010},
    {u"LVS_SORTDESCENDING", 0x0020},
    {u"LVS_SHAREIMAGELISTS", 0x0040},
    {u"LVS_NOLABELWRAP", 0x0080},
    {u"LVS_AUTOARRANGE", 0x0100},
    {u"LVS_EDITLABELS", 0x0200},
    {u"LVS_OWNERDRAWFIXED", 0x0400},
    {u"LVS_ALIGNLEFT", 0x0800},
    {u"LVS_OWNERDATA", 0x1000},
    {u"LVS_NOSCROLL", 0x2000},
    {u"LVS_NOCOLUMNHEADER", 0x4000},
    {u"LVS_NOSORTHEADER", 0x8000},
    // Tab controls
    {u"TCS_SCROLLOPPOSITE", 0x0001},
    {u"TCS_BOTTOM", 0x0002},
    {u"TCS_RIGHT", 0x0002},
    {u"TCS_MULTISELECT", 0x0004},
    {u"TCS_FLATBUTTONS", 0x0008},
    {u"TCS_FORCEICONLEFT", 0x0010},
    {u"TCS_FORCELABELLEFT", 0x0020},
    {u"TCS_HOTTRACK", 0x0040},
    {u"TCS_VERTICAL", 0x0080},
    {u"TCS_TABS", 0x0000},
    {u"TCS_BUTTONS", 0x0100},
    {u"TCS_SINGLELINE", 0x0000},
    {u"TCS_MULTILINE", 0x0200},
    {u"TCS_RIGHTJUSTIFY", 0x0000},
    {u"TCS_FIXEDWIDTH", 0x0400},
    {u"TCS_RAGGEDRIGHT", 0x0800},
    {u"TCS_FOCUSONBUTTONDOWN", 0x1000},
    {u"TCS_OWNERDRAWFIXED", 0x2000},
    {u"TCS_TOOLTIPS", 0x4000},
    {u"TCS_FOCUSNEVER", 0x8000},
    // Progress bars and up-down controls
    {u"PBS_SMOOTH", 0x0001},
    {u"PBS_VERTICAL", 0x0004},
    {u"PBS_MARQUEE", 0x0008},
    {u"UDS_WRAP", 0x0001},
    {u"UDS_SETBUDDYINT", 0x0002},
    {u"UDS_ALIGNRIGHT", 0x0004},
    {u"UDS_ALIGNLEFT", 0x0008},
    {u"UDS_AUTOBUDDY", 0x0010},
    {u"UDS_ARROWKEYS", 0x0020},
    {u"UDS_HORZ", 0x0040},
    {u"UDS_NOTHOUSANDS", 0x0080},
    {u"UDS_HOTTRACK", 0x0100},
};

// Names a control id may use besides IDC_STATIC, which both controlId and idConstant turn into -1
// before these are looked at.
constexpr NamedValue kIds[] = {
    {u"IDOK", 1},  {u"IDCANCEL", 2}, {u"IDABORT", 3}, {u"IDRETRY", 4}, {u"IDIGNORE", 5},
    {u"IDYES", 6}, {u"IDNO", 7},     {u"IDCLOSE", 8}, {u"IDHELP", 9},
};

// The spellings windowClass hands back; a CONTROL statement's class is matched against them
// without regard to case, so "button" is stored as "Button".
constexpr std::u16string_view kWindowClasses[] = {
    u"Button",
    u"Static",
    u"Edit",
    u"ComboBox",
    u"ListBox",
    u"ScrollBar",
    u"SysListView32",
    u"SysTabControl32",
    u"SysTreeView32",
    u"msctls_progress32",
    u"msctls_updown32",
    u"msctls_trackbar32",
    u"SysIPAddress32",
    u"SysLink",
};

// The bits the parser adds on its own; each equals the kStyles entry of the same name.
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_GROUP = 0x00020000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t DS_SETFONT = 0x0040;

// How the arguments of a control statement are laid out.
enum class Layout
{
    Text,    // "text", id, x, y, w, h [, style [, exstyle]]
    NoText,  // id, x, y, w, h [, style [, exstyle]]
    // Without a width and height the statement ends after y, and no style can follow then.
    Icon,    // "text" or number, id, x, y [, w, h [, style [, exstyle]]]
    // The style given here is ORed onto WS_CHILD | WS_VISIBLE, and after the rectangle only an
    // optional extended style may follow.
    Control, // "text", id, "class", style, x, y, w, h [, exstyle]
};

struct ControlKind
{
    // Matched case-sensitively against a Name token.
    std::u16string_view keyword;
    Layout layout;
    // Empty for CONTROL, whose class is read from the statement.
    std::u16string_view className;
    std::uint32_t defaultStyle; // besides WS_CHILD | WS_VISIBLE
};

// The low bits are control type values from kStyles: RTEXT's 0x0002 is SS_RIGHT, DEFPUSHBUTTON's
// 0x0001 is BS_DEFPUSHBUTTON, ICON's 0x0003 is SS_ICON and COMBOBOX's 0x0001 is CBS_SIMPLE.
constexpr ControlKind kControlKinds[] = {
    {u"LTEXT", Layout::Text, u"Static", 0x0000 | WS_GROUP},
    {u"RTEXT", Layout::Text, u"Static", 0x0002 | WS_GROUP},
    {u"CTEXT", Layout::Text, u"Static", 0x0001 | WS_GROUP},
    {u"PUSHBUTTON", Layout::Text, u"Button", 0x0000 | WS_TABSTOP},
    {u"DEFPUSHBUTTON", Layout::Text, u"Button", 0x0001 | WS_TABSTOP},
    {u"CHECKBOX", Layout::Text, u"Button", 0x0002 | WS_TABSTOP},
    {u"AUTOCHECKBOX", Layout::Text, u"Button", 0x0003 | WS_TABSTOP},
    {u"RADIOBUTTON", Layout::Text, u"Button", 0x0004},
    {u"AUTORADIOBUTTON", Layout::Text, u"Button", 0x0009},
    {u"GROUPBOX", Layout::Text, u"Button", 0x0007},
    {u"EDITTEXT", Layout::NoText, u"Edit", 0x0000 | WS_BORDER | WS_TABSTOP},
    {u"COMBOBOX", Layout::NoText, u"ComboBox", 0x0001 | WS_TABSTOP},
    {u"LISTBOX", Layout::NoText, u"ListBox", 0x0001 | WS_BORDER},
    {u"ICON", Layout::Icon, u"Static", 0x0003},
    {u"CONTROL", Layout::Control, u"", 0},
};

// Linear scan returning the value of the first entry whose name matches exactly; an unknown name
// gives an empty optional.
template<std::size_t N>
std::optional<std::uint32_t> lookup(const NamedValue (&table)[N], QStringView name)
{
    for (const NamedValue &entry : table) {
        if (name == QStringView(entry.name.data(), qsizetype(entry.name.size())))
            return entry.value;
    }
    return std::nullopt;
}

// Wraps the static table text without copying, so the view stays valid for the whole run.
QStringView view(std::u16string_view s)
{
    return QStringView(s.data(), qsizetype(s.size()));
}

// Tokens of a template source.
enum class Tok
{
    // Given at the end of the source and by a default-constructed Token.
    End,
    Number,
    Name,
    String,
    Comma,
    Pipe,
    Open,
    Close,
    // A lexing error; the message is in Token::text.
    Bad
};

struct Token
{
    Tok kind = Tok::End;
    int line = 0;
    // Points into the source text, so a Token must not outlive the string the Lexer was built on.
    QStringView spelling;
    QString text;            // String: the decoded text
    // Already signed: a leading '-' is folded in, giving a range of -0xFFFFFFFF to 0xFFFFFFFF.
    std::int64_t number = 0; // Number
};

class Lexer
{
public:
    explicit Lexer(QStringView source)
        : m_src(source)
    {
        // A leading U+FEFF byte-order mark is skipped, so it does not lex as an unexpected
        // character.
        if (!m_src.isEmpty() && m_src[0] == QChar(0xFEFF))
            m_pos = 1;
    }

    // Tokens are made on demand; after an unclosed comment every call returns the same Bad token
    // carrying the comment's starting line, so the parser cannot read past it.
    Token next()
    {
        skipSpace();
        Token t;
        t.line = m_line;
        if (!m_problem.isEmpty()) {
            t.kind = Tok::Bad;
            t.line = m_problemLine;
            t.text = m_problem;
            return t;
        }
        // The default Token is End, with the current line.
        if (m_pos >= m_src.size())
            return t;
        const qsizetype start = m_pos;
        const QChar c = m_src[m_pos];
        if (c == u',' || c == u'|' || c == u'{' || c == u'}') {
            ++m_pos;
            t.kind = c == u','   ? Tok::Comma
                     : c == u'|' ? Tok::Pipe
                     : c == u'{' ? Tok::Open
                                 : Tok::Close;
            t.spelling = m_src.mid(start, 1);
            return t;
        }
        if (c == u'"') {
            qsizetype end = 0;
            QString problem;
            // On success end is where lexing resumes and the spelling covers the string as
            // written; on failure the rest of the source is dropped so the next call yields End.
            if (!readScriptString(m_src, m_pos, t.text, end, problem)) {
                t.kind = Tok::Bad;
                t.text = problem;
                m_pos = m_src.size();
                return t;
            }
            m_pos = end;
            t.kind = Tok::String;
            t.spelling = m_src.mid(start, end - start);
            return t;
        }
        // A '-' starts a number only when a digit follows at once, so "- 5" is a bad character;
        // the scan takes every word character, so "12ab" is one token that fails conversion
        // instead of a number followed by a name.
        if (isDigit(c) || (c == u'-' && m_pos + 1 < m_src.size() && isDigit(m_src[m_pos + 1]))) {
            ++m_pos;
            while (m_pos < m_src.size() && isWordChar(m_src[m_pos]))
                ++m_pos;
            t.spelling = m_src.mid(start, m_pos - start);
            bool ok = false;
            QStringView digits = t.spelling;
            const bool negative = digits.startsWith(u'-');
            if (negative)
                digits = digits.mid(1);
            std::uint64_t value = 0;
            // Hex needs a 0x or 0X prefix; anything else is read as decimal, so "017" is
            // seventeen.
            if (digits.startsWith(u"0x"_s) || digits.startsWith(u"0X"_s))
                value = digits.mid(2).toULongLong(&ok, 16);
            else
                value = digits.toULongLong(&ok, 10);
            // Values above 32 bits fail, e.g. "4294967296"; the position stays past the token.
            if (!ok || value > 0xFFFFFFFFu) {
                t.kind = Tok::Bad;
                t.text = u"bad number \"%1\""_s.arg(t.spelling);
                return t;
            }
            t.kind = Tok::Number;
            t.number = negative ? -std::int64_t(value) : std::int64_t(value);
            return t;
        }
        // Names are ASCII letters, digits and underscores, not starting with a digit; non-ASCII
        // letters land in the Bad branch below.
        if (isWordStart(c)) {
            while (m_pos < m_src.size() && isWordChar(m_src[m_pos]))
                ++m_pos;
            t.kind = Tok::Name;
            t.spelling = m_src.mid(start, m_pos - start);
            return t;
        }
        t.kind = Tok::Bad;
        t.text = u"unexpected character '%1'"_s.arg(c);
        // Jumping to the end makes every later token End.
        m_pos = m_src.size();
        return t;
    }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    static bool isWordStart(QChar c)
    {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    }
    static bool isWordChar(QChar c) { return isWordStart(c) || isDigit(c); }

    // Skips blanks and both comment forms, counting newlines, including those inside block
    // comments, so token lines stay right; a '/' not followed by '/' or '*' stops here and becomes
    // a bad character.
    void skipSpace()
    {
        while (m_pos < m_src.size()) {
            const QChar c = m_src[m_pos];
            if (c == u'\n') {
                ++m_line;
                ++m_pos;
            } else if (c == u' ' || c == u'\t' || c == u'\r') {
                ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == u'/') {
                while (m_pos < m_src.size() && m_src[m_pos] != u'\n')
                    ++m_pos;
            } else if (c == u'/' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == u'*') {
                const int line = m_line;
                m_pos += 2;
                while (m_pos + 1 < m_src.size() &&
                       !(m_src[m_pos] == u'*' && m_src[m_pos + 1] == u'/')) {
                    if (m_src[m_pos] == u'\n')
                        ++m_line;
                    ++m_pos;
                }
                if (m_pos + 1 >= m_src.size()) {
                    m_problem = u"the comment is not closed"_s;
                    m_problemLine = line;
                    m_pos = m_src.size();
                    return;
                }
                m_pos += 2;
            } else {
                return;
            }
        }
    }

    QStringView m_src;
    qsizetype m_pos = 0;
    int m_line = 1;
    QString m_problem;
    int m_problemLine = 0;
};

// Keeps one token of lookahead in m_tok; each helper checks it, consumes what it accepts with
// advance and leaves it in place on failure.
class Parser
{
public:
    Parser(QStringView source, ScriptError &error)
        : m_lexer(source)
        , m_error(error)
    {
        // Loads the first token so parse can start by looking at m_tok.
        advance();
    }

    bool parse(DialogTemplate &dialog, DialogScript::Lines *lines);

private:
    void advance() { m_tok = m_lexer.next(); }

    // Only the first error is kept, so a chain of helpers joined with || reports the earliest
    // problem; when the current token is Bad its lexer message wins over the parser's, so "12ab"
    // reads as a bad number rather than a missing one.
    bool fail(const QString &message)
    {
        if (m_error.message.isEmpty()) {
            m_error.line = m_tok.line;
            m_error.message = m_tok.kind == Tok::Bad ? m_tok.text : message;
        }
        return false;
    }

    static QString describe(const Token &t)
    {
        switch (t.kind) {
        case Tok::End:
            return u"the end of the template"_s;
        case Tok::String:
            return u"a quoted text"_s;
        default:
            return u"\"%1\""_s.arg(t.spelling);
        }
    }

    bool isName(QStringView name) const
    {
        return m_tok.kind == Tok::Name && m_tok.spelling == name;
    }

    bool expectComma(const QString &what)
    {
        if (m_tok.kind != Tok::Comma)
            return fail(u"expected a comma before %1, found %2"_s.arg(what, describe(m_tok)));
        advance();
        return true;
    }

    // Checks the range before consuming the token; e.g. a width of 40000 against 0 to 32767 fails
    // with both bounds in the message.
    bool integer(const QString &what, std::int64_t min, std::int64_t max, int &value)
    {
        if (m_tok.kind != Tok::Number)
            return fail(u"expected %1 (a number), found %2"_s.arg(what, describe(m_tok)));
        if (m_tok.number < min || m_tok.number > max)
            return fail(u"%1 %2 is out of range (%3 to %4)"_s.arg(what)
                            .arg(m_tok.number)
                            .arg(min)
                            .arg(max));
        value = int(m_tok.number);
        advance();
        return true;
    }

    // Accepts IDC_STATIC as -1, the kIds names, or a number from -1 to 0xFFFF; any other name
    // fails instead of being read as something else.
    bool controlId(int &value)
    {
        if (m_tok.kind == Tok::Name) {
            if (m_tok.spelling == u"IDC_STATIC") {
                value = -1;
                advance();
                return true;
            }
            if (auto v = DialogScript::idConstant(m_tok.spelling)) {
                value = *v;
                advance();
                return true;
            }
            return fail(u"unknown control id name \"%1\""_s.arg(m_tok.spelling));
        }
        return integer(u"a control id"_s, -1, 0xFFFF, value);
    }

    bool text(const QString &what, QString &value)
    {
        if (m_tok.kind != Tok::String)
            return fail(u"expected %1 (a quoted text), found %2"_s.arg(what, describe(m_tok)));
        value = m_tok.text;
        advance();
        return true;
    }

    // term ('|' term)*, term: ['NOT'] (number | name). Terms are applied in order to `value`,
    // which starts with the implied bits: a NOT term clears its bits.
    bool styleExpression(const QString &what, std::uint32_t &value)
    {
        // Example: "WS_TABSTOP | NOT WS_VISIBLE" on a starting WS_CHILD | WS_VISIBLE yields
        // WS_CHILD | WS_TABSTOP; NOT binds only to the term after it, and numbers must be 0 or
        // more.
        while (true) {
            bool negate = false;
            if (isName(u"NOT")) {
                negate = true;
                advance();
            }
            std::uint32_t term = 0;
            if (m_tok.kind == Tok::Number) {
                if (m_tok.number < 0)
                    return fail(u"%1 cannot be negative"_s.arg(what));
                term = std::uint32_t(m_tok.number);
            } else if (m_tok.kind == Tok::Name) {
                auto v = DialogScript::styleConstant(m_tok.spelling);
                if (!v)
                    return fail(u"unknown style name \"%1\""_s.arg(m_tok.spelling));
                term = *v;
            } else {
                return fail(u"expected %1 (style names or numbers joined by |), found %2"_s.arg(
                    what, describe(m_tok)));
            }
            advance();
            value = negate ? value & ~term : value | term;
            if (m_tok.kind != Tok::Pipe)
                return true;
            advance();
        }
    }

    // x and y lie in -32768 to 32767 and the size in 0 to 32767; when sizeOptional is set, a
    // missing comma after y ends the rectangle with zero size, and hasSize must then be non-null
    // since it is written without a check.
    bool rect(QRect &r, bool sizeOptional, bool *hasSize = nullptr)
    {
        int x = 0, y = 0, w = 0, h = 0;
        if (!integer(u"x"_s, -32768, 32767, x) || !expectComma(u"y"_s) ||
            !integer(u"y"_s, -32768, 32767, y))
            return false;
        if (sizeOptional && m_tok.kind != Tok::Comma) {
            r = QRect(x, y, 0, 0);
            *hasSize = false;
            return true;
        }
        if (!expectComma(u"the width"_s) || !integer(u"the width"_s, 0, 32767, w) ||
            !expectComma(u"the height"_s) || !integer(u"the height"_s, 0, 32767, h))
            return false;
        r = QRect(x, y, w, h);
        if (hasSize)
            *hasSize = true;
        return true;
    }

    bool control(const ControlKind &kind, DialogControl &c);

    Lexer m_lexer;
    Token m_tok;
    ScriptError &m_error;
};

// Starts from WS_CHILD | WS_VISIBLE plus the kind's default, parses the arguments its layout
// lists, then an optional style and extended style, which CONTROL and a size-less ICON read
// differently or not at all.
bool Parser::control(const ControlKind &kind, DialogControl &c)
{
    // Copied out of the table views so the control owns its strings.
    c.kind = view(kind.keyword).toString();
    c.className = view(kind.className).toString();
    c.style = WS_CHILD | WS_VISIBLE | kind.defaultStyle;
    c.exStyle = 0;
    advance(); // the keyword

    switch (kind.layout) {
    case Layout::Text:
        if (!text(u"the control text"_s, c.text) || !expectComma(u"the control id"_s) ||
            !controlId(c.id) || !expectComma(u"x"_s) || !rect(c.rect, false))
            return false;
        break;
    case Layout::NoText:
        if (!controlId(c.id) || !expectComma(u"x"_s) || !rect(c.rect, false))
            return false;
        break;
    case Layout::Icon: {
        if (m_tok.kind == Tok::Number) {
            if (m_tok.number < 1 || m_tok.number > 0xFFFF)
                return fail(u"icon id %1 is out of range (1 to 65535)"_s.arg(m_tok.number));
            c.text = QString::number(m_tok.number);
            advance();
        } else if (!text(u"the icon"_s, c.text)) {
            return false;
        }
        bool hasSize = false;
        if (!expectComma(u"the control id"_s) || !controlId(c.id) || !expectComma(u"x"_s) ||
            !rect(c.rect, true, &hasSize))
            return false;
        if (!hasSize)
            return true;
        break;
    }
    case Layout::Control: {
        QString cls;
        if (!text(u"the control text"_s, c.text) || !expectComma(u"the control id"_s) ||
            !controlId(c.id) || !expectComma(u"the window class"_s))
            return false;
        // The class token's line is kept because after text() m_tok is the next token, whose line
        // fail would report.
        const int classLine = m_tok.line;
        if (!text(u"the window class"_s, cls))
            return false;
        auto canonical = DialogScript::windowClass(cls);
        if (!canonical) {
            m_error.line = classLine;
            m_error.message = u"unsupported window class \"%1\""_s.arg(cls);
            return false;
        }
        c.className = *canonical;
        // The required style is ORed into WS_CHILD | WS_VISIBLE; CONTROL returns here and never
        // reaches the default-style handling below.
        if (!expectComma(u"the style"_s) || !styleExpression(u"the style"_s, c.style) ||
            !expectComma(u"x"_s) || !rect(c.rect, false))
            return false;
        if (m_tok.kind == Tok::Comma) {
            advance();
            return styleExpression(u"the extended style"_s, c.exStyle);
        }
        return true;
    }
    }

    if (m_tok.kind != Tok::Comma)
        return true;
    advance();
    // A combo box's kind (simple, drop-down, drop-down list) comes from its explicit style; the
    // simple default applies only when the style names none.
    constexpr std::uint32_t kComboKindBits = 0x0003;
    const bool isCombo = kind.keyword == std::u16string_view(u"COMBOBOX");
    // Example: "COMBOBOX 1, 0, 0, 50, 80, CBS_DROPDOWN" clears the default 0x0001 first; without
    // that the style would be 0x0001 | 0x0002 = 0x0003, a drop-down list, while a style such as
    // WS_VSCROLL alone gets 0x0001 back.
    if (isCombo)
        c.style &= ~kComboKindBits;
    if (!styleExpression(u"the style"_s, c.style))
        return false;
    if (isCombo && (c.style & kComboKindBits) == 0)
        c.style |= kind.defaultStyle & kComboKindBits;
    if (m_tok.kind != Tok::Comma)
        return true;
    advance();
    return styleExpression(u"the extended style"_s, c.exStyle);
}

// Rebuilds dialog from scratch; lines, if given, records the line of the first token and then one
// line per control in the order of dialog.controls.
bool Parser::parse(DialogTemplate &dialog, DialogScript::Lines *lines)
{
    dialog = DialogTemplate{};
    if (lines)
        *lines = DialogScript::Lines{m_tok.line, {}};

    // <id> DIALOGEX x, y, w, h
    if (!integer(u"the dialog id"_s, 1, 0xFFFF, dialog.id))
        return false;
    if (!isName(u"DIALOGEX"))
        return fail(u"expected DIALOGEX after the dialog id, found %1"_s.arg(describe(m_tok)));
    advance();
    if (!rect(dialog.rect, false))
        return false;

    bool hasStyle = false, hasExStyle = false, hasCaption = false, hasFont = false;
    std::uint32_t style = 0;
    // Header statements come in any order until BEGIN or '{'; each is allowed once, and the `once`
    // helper reports a repeat at the repeated statement's line.
    while (!isName(u"BEGIN") && m_tok.kind != Tok::Open) {
        const int line = m_tok.line;
        auto once = [&](bool &seen, const char16_t *name) {
            if (seen) {
                m_error.line = line;
                m_error.message = u"a second %1 statement"_s.arg(QStringView(name));
                return false;
            }
            seen = true;
            advance();
            return true;
        };
        if (isName(u"STYLE")) {
            if (!once(hasStyle, u"STYLE") || !styleExpression(u"the dialog style"_s, style))
                return false;
        } else if (isName(u"EXSTYLE")) {
            if (!once(hasExStyle, u"EXSTYLE") ||
                !styleExpression(u"the extended style"_s, dialog.exStyle))
                return false;
        } else if (isName(u"CAPTION")) {
            if (!once(hasCaption, u"CAPTION") || !text(u"the caption"_s, dialog.caption))
                return false;
        } else if (isName(u"FONT")) {
            if (!once(hasFont, u"FONT") ||
                !integer(u"the font size"_s, 1, 72, dialog.fontPointSize) ||
                !expectComma(u"the font name"_s) || !text(u"the font name"_s, dialog.fontName))
                return false;
            // Weight, italic flag and character set may follow; they are not used.
            int ignored = 0;
            // A fourth comma stops the loop and then fails as an unexpected "," in the header.
            for (int k = 0; k < 3 && m_tok.kind == Tok::Comma; ++k) {
                advance();
                if (!integer(u"a font attribute"_s, 0, 0xFFFF, ignored))
                    return false;
            }
        } else {
            return fail(u"expected STYLE, EXSTYLE, CAPTION, FONT or BEGIN, found %1"_s.arg(
                describe(m_tok)));
        }
    }
    // Without STYLE a dialog is a bordered pop-up with a system menu; a caption implies its
    // title bar and a font the DS_SETFONT bit, as the resource compiler has it.
    dialog.style = hasStyle ? style : (WS_POPUP | WS_BORDER | WS_SYSMENU);
    // Example: CAPTION and FONT without STYLE give 0x80000000 | 0x00800000 | 0x00080000, then
    // 0x00C00000 and 0x0040, for 0x80C80040; an explicit STYLE still gets these two bits when
    // CAPTION or FONT appear.
    if (hasCaption)
        dialog.style |= WS_CAPTION;
    if (hasFont)
        dialog.style |= DS_SETFONT;
    // BEGIN and '{' are interchangeable, as are END and '}', each side checked on its own.
    advance(); // BEGIN

    while (!isName(u"END") && m_tok.kind != Tok::Close) {
        // Bad tokens also land here, and fail reports their own message.
        if (m_tok.kind != Tok::Name) {
            if (m_tok.kind == Tok::End)
                return fail(u"the template ends without END"_s);
            return fail(u"expected a control statement or END, found %1"_s.arg(describe(m_tok)));
        }
        const ControlKind *kind = nullptr;
        // Keywords are unique, so at most one entry matches; a lowercase keyword matches none.
        for (const ControlKind &k : kControlKinds) {
            if (m_tok.spelling == view(k.keyword))
                kind = &k;
        }
        if (!kind)
            return fail(u"unknown control statement \"%1\""_s.arg(m_tok.spelling));
        const int line = m_tok.line;
        DialogControl c;
        if (!control(*kind, c))
            return false;
        // IDC_STATIC's -1 is exempt, so any number of controls may share it; every other id may
        // appear once.
        if (c.id != -1) {
            for (const DialogControl &other : dialog.controls) {
                if (other.id == c.id) {
                    m_error.line = line;
                    m_error.message = u"control id %1 is used twice"_s.arg(c.id);
                    return false;
                }
            }
        }
        // lines->controls stays index-aligned with dialog.controls because both are pushed only
        // after a control is accepted.
        dialog.controls.push_back(std::move(c));
        if (lines)
            lines->controls.push_back(line);
        // A statement ends where its arguments end; the next one must start a new statement.
        if (m_tok.kind == Tok::Bad)
            return fail(QString());
    }
    advance(); // END
    // Anything after END, even a second template, is an error.
    if (m_tok.kind != Tok::End)
        return fail(u"unexpected %1 after END"_s.arg(describe(m_tok)));
    return true;
}

} // namespace

bool DialogScript::parse(QStringView source, DialogTemplate &dialog, ScriptError &error,
                         Lines *lines)
{
    // Cleared first because fail keeps only the first message; a ScriptError reused from an
    // earlier call would otherwise block every new error.
    error = ScriptError{};
    Parser parser(source, error);
    return parser.parse(dialog, lines);
}

std::optional<std::uint32_t> DialogScript::styleConstant(QStringView name)
{
    return lookup(kStyles, name);
}

std::optional<int> DialogScript::idConstant(QStringView name)
{
    // IDC_STATIC is not in kIds, so it is checked here to give the same -1 controlId uses.
    if (name == u"IDC_STATIC")
        return -1;
    if (auto v = lookup(kIds, name))
        return int(*v);
    return std::nullopt;
}

std::optional<QString> DialogScript::windowClass(QStringView name)
{
    for (std::u16string_view cls : kWindowClasses) {
        // Compared ignoring case, but the result is always the table's spelling, e.g. "EDIT" gives
        // "Edit"; a class not in the table gives an empty optional.
        if (name.compare(view(cls), Qt::CaseInsensitive) == 0)
            return view(cls).toString();
    }
    return std::nullopt;
}

} // namespace vn
