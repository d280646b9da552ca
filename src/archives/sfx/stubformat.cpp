// Reading the self-extractor's options block.
#include "archives/sfx/stubformat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

namespace zxsfx {

namespace {

// Little-endian reads: bytes 0x34 0x12 give 0x1234; rd32 and rd64 combine two halves the same way.
uint16_t rd16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t rd32(const unsigned char* p) { return uint32_t(rd16(p)) | uint32_t(rd16(p + 2)) << 16; }
uint64_t rd64(const unsigned char* p) { return uint64_t(rd32(p)) | uint64_t(rd32(p + 4)) << 32; }

// Loops until exactly len bytes are read; end of file (0) or an error other than EINTR returns
// false.
bool readAt(int fd, int64_t off, void* buf, size_t len)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        const ssize_t n = ::pread(fd, p, len, off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        off += n;
        len -= size_t(n);
    }
    return true;
}

// Encodes a code point in 1 to 4 bytes; e.g. U+00E9 gives 0xC3 0xA9.
void putUtf8(std::string& out, uint32_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xc0 | (u >> 6));
        out += char(0x80 | (u & 0x3f));
    } else if (u < 0x10000) {
        out += char(0xe0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3f));
        out += char(0x80 | (u & 0x3f));
    } else {
        out += char(0xf0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3f));
        out += char(0x80 | ((u >> 6) & 0x3f));
        out += char(0x80 | (u & 0x3f));
    }
}

// A flat JSON object: string, number, true, false and null values.
struct Value {
    enum Kind { String, Number, Bool, Null } kind = Null;
    std::string text;
    double number = 0;
    bool flag = false;
};

// Holds a reference, so the text must outlive the parser; nested objects and arrays fail in
// value().
class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    // Duplicate keys keep the last value; the object must be the whole text, with only whitespace
    // after it.
    bool object(std::map<std::string, Value>* out)
    {
        space();
        if (!eat('{'))
            return false;
        space();
        if (eat('}'))
            return end();
        while (true) {
            std::string key;
            Value v;
            space();
            if (!string(&key))
                return false;
            space();
            if (!eat(':'))
                return false;
            space();
            if (!value(&v))
                return false;
            (*out)[key] = v;
            space();
            if (eat(','))
                continue;
            if (eat('}'))
                return end();
            return false;
        }
    }

private:
    bool end()
    {
        space();
        return i_ == s_.size();
    }
    void space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool eat(char c)
    {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool word(const char* w)
    {
        const size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0)
            return false;
        i_ += n;
        return true;
    }
    // Reads exactly four hex digits, e.g. "00e9" gives 0xE9; any other character fails.
    bool hex4(uint32_t* u)
    {
        if (i_ + 4 > s_.size())
            return false;
        *u = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            *u <<= 4;
            if (c >= '0' && c <= '9')
                *u |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                *u |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                *u |= uint32_t(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool string(std::string* out)
    {
        if (!eat('"'))
            return false;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"')
                return true;
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (i_ >= s_.size())
                return false;
            const char e = s_[i_++];
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                uint32_t u = 0;
                if (!hex4(&u))
                    return false;
                if (u >= 0xd800 && u < 0xdc00 && s_.compare(i_, 2, "\\u") == 0) {
                    i_ += 2;
                    uint32_t lo = 0;
                    if (!hex4(&lo) || lo < 0xdc00 || lo >= 0xe000)
                        return false;
                    u = 0x10000 + ((u - 0xd800) << 10) + (lo - 0xdc00);
                } else if (u >= 0xd800 && u < 0xe000) {
                    u = 0xfffd;
                }
                putUtf8(*out, u);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    bool value(Value* v)
    {
        if (i_ >= s_.size())
            return false;
        const char c = s_[i_];
        if (c == '"') {
            v->kind = Value::String;
            return string(&v->text);
        }
        if (word("true")) {
            v->kind = Value::Bool;
            v->flag = true;
            return true;
        }
        if (word("false")) {
            v->kind = Value::Bool;
            return true;
        }
        if (word("null"))
            return true;
        const size_t start = i_;
        // Only the characters a number can hold are collected; strtod then reads as much as it
        // can, so "1-2" yields 1.
        while (i_ < s_.size() && std::strchr("+-0123456789.eE", s_[i_]))
            ++i_;
        if (i_ == start)
            return false;
        v->kind = Value::Number;
        v->number = std::strtod(s_.substr(start, i_ - start).c_str(), nullptr);
        return true;
    }

    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

// Takes the section header table offset plus entry size times entry count, e.g. 0x1000 + 64 * 30 =
// 6016; bytes 4 to 8 of the header choose the 64-bit or 32-bit field offsets.
int64_t elfImageSize(int fd)
{
    unsigned char h[64];
    if (!readAt(fd, 0, h, sizeof h) || std::memcmp(h, "\x7f" "ELF", 4) != 0)
        return -1;
    if (h[4] == 2)   // 64-bit
        return int64_t(rd64(h + 0x28) + uint64_t(rd16(h + 0x3A)) * rd16(h + 0x3C));
    return int64_t(rd32(h + 0x20)) + int64_t(rd16(h + 0x2E)) * rd16(h + 0x30);
}

bool parseOptions(const std::string& json, Options* o)
{
    std::map<std::string, Value> m;
    if (!Parser(json).object(&m))
        return false;
    auto flag = [&m](const char* k) {
        const auto it = m.find(k);
        return it != m.end() && it->second.kind == Value::Bool && it->second.flag;
    };
    auto text = [&m](const char* k) {
        const auto it = m.find(k);
        return it != m.end() && it->second.kind == Value::String ? it->second.text : std::string();
    };
    *o = Options();
    o->askCmdLine = flag("askCmdLine");
    o->askFiles = flag("askFiles");
    o->hideOverwriteBox = flag("hideOverwriteBox");
    o->autoRun = flag("autoRun");
    o->noSuccessMsg = flag("noSuccessMsg");
    const auto ow = m.find("overwrite");
    // The number is truncated, so 1.9 means Always; any value other than 1 or 2 means Confirm.
    const int mode = ow != m.end() && ow->second.kind == Value::Number ? int(ow->second.number) : 0;
    o->overwrite = mode == 1 ? Options::Always : mode == 2 ? Options::Never : Options::Confirm;
    o->caption = text("caption");
    o->defaultDir = text("defaultDir");
    o->commandLine = text("commandLine");
    o->message = text("message");
    return true;
}

bool readOptions(int fd, Options* o)
{
    const int64_t image = elfImageSize(fd);
    unsigned char head[12];
    if (image <= 0 || !readAt(fd, image, head, sizeof head) || std::memcmp(head, "ZXSFX1\0\0", 8) != 0)
        return false;
    // The block is 8 bytes of magic then a 4-byte length; anything over 1 MiB is rejected before
    // allocating.
    const uint32_t len = rd32(head + 8);
    if (len > (1u << 20))
        return false;
    std::string json(len, '\0');
    // A zero length leaves an empty text, which parseOptions rejects because it needs a '{'.
    if (len > 0 && !readAt(fd, image + 12, json.data(), len))
        return false;
    return parseOptions(json, o);
}

}  // namespace zxsfx
