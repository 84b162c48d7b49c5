// The text form of .x model files: a tree of data objects, each with a
// type, an optional name, its numbers and strings in file order, and its
// children (objects of its own, or references by name to other objects).
//
// Accepted: the header "xof 0302txt 0032" or "xof 0303txt 0032" (binary,
// compressed and 64-bit files are refused), "//" and "#" comments; template
// declarations are skipped, data objects are read whatever their type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Mesh
{

struct XObject
{
    std::string type;
    std::string name;
    std::vector<double> numbers;
    std::vector<std::string> strings;
    // Child objects (index into XFile::objects) or references (the name of
    // another object; index -1).
    struct Child
    {
        int object = -1;
        std::string reference;
    };
    std::vector<Child> children;
};

class XFile
{
public:
    // Largest file taken, in bytes.
    static constexpr size_t kMaxFileSize = 16u << 20;
    // Deepest nesting of objects.
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kVisitsPerObject = 16;
    // Most objects a file may hold.
    static constexpr size_t kMaxObjects = 100000;

    // Replaces the contents; false with a reason on any syntax fault.
    bool Parse(const char* text, size_t size, std::string* error);

    // The object a reference names (the first of that name in file order);
    // -1 when there is none.
    int Find(const std::string& name) const;
    // The object a child stands for: its own object or the reference's
    // target (-1 when the target is missing).
    int Resolve(const XObject::Child& child) const;

    // Depth first over the top-level objects and their children, references
    // followed to their targets. The visitor gets each object and the name
    // it was reached under: its own name for a child, the reference's name
    // for a referenced object, empty for a top-level object. A reference
    // back into the current path, or deeper than kMaxDepth, is not
    // followed, and the walk makes at most kVisitsPerObject visits per
    // object of the file.
    void Walk(const std::function<void(const XObject& object, const std::string& reachedName)>& visit) const;

    std::vector<XObject> objects;
    std::vector<int> topLevel;

private:
    struct WalkState;
    void WalkFrom(int index, const std::string& reachedName, int depth, WalkState& state) const;

    std::unordered_map<std::string, int> m_names;
};

} // namespace Mesh
