// The XML reader and its typed readers: every attribute of every element is
// read with every typed reader, and the cursor walks the whole document.
#include <string>

#include "FuzzSupport.h"
#include "Gimbrel/Geometry.h"
#include "Gimbrel/Xml.h"
#include "Platform/Math/D3DXMath.h"

#include <tinyxml.h>

// Parses the input as one document and tries eleven typed readers under eight attribute names on
// each element. The values and return codes are dropped, so a run fails only through a crash or a
// sanitizer report, not through a wrong value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = Fuzz::Text(data, size);
    Gimbrel::TXmlReader reader;
    // The length counts the terminating null of c_str(), so three bytes of text are passed as 4.
    if (!reader.Parse(text.c_str(), std::int32_t(text.size()) + 1))
        return 0;
    const char* names[] = {"Name", "Value", "Pos", "Dir", "Min", "Max", "Type", "Seed"};
    // Nodes that are not elements count towards the cap too, since continue still runs the
    // increment.
    for (int nodes = 0; reader.NextNode() && nodes < 100000; ++nodes)
    {
        if (!reader.IsElement())
            continue;
        reader.HasChildren();
        reader.GetElementName();
        for (const char* name : names)
        {
            // Kept small so that longer attribute values meet the size limit, while longText takes
            // the same attribute without one.
            char buffer[16];
            std::string longText;
            std::int32_t integer, pair[2];
            float number, values[4];
            bool flag;
            D3DXVECTOR3 vector;
            D3DXQUATERNION quaternion;
            Gimbrel::TRect rect;
            reader.ReadString(buffer, sizeof buffer, name, false);
            reader.ReadText(longText, name, false);
            reader.ReadInt(integer, name, false);
            reader.ReadFloat(number, name, false);
            reader.ReadBool(flag, name, false);
            reader.ReadVector2(values, name, false);
            reader.ReadVector3(vector, name, false);
            reader.ReadVector4(values, name, false);
            reader.ReadQuaternion(quaternion, name, false);
            reader.ReadIntPair(pair, name, false);
            reader.ReadRect(rect, name, true);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::QuietLog();
    return 0;
}
