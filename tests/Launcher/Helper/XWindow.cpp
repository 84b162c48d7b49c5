// Test helper for driven dialog tests, what xdotool lacks:
//   xwindow close WINDOW      asks the window to close, as a window manager does
//   xwindow shot WINDOW OUT   writes the window's picture as PNG
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Posts the request and returns 0 without waiting for the window to go; the program that owns it
// decides what to do.
int Close(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the data an array of longs, which is why data.l is filled.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

int Shot(Display* display, Window window, const char* out)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return 1;
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return 1;
    std::vector<unsigned char> rgb(std::size_t(attributes.width) * attributes.height * 3);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            // Expects red, green and blue in the low 24 bits: 0x336699 becomes the bytes 0x33,
            // 0x66, 0x99.
            unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* p = &rgb[(std::size_t(y) * attributes.width + x) * 3];
            p[0] = (pixel >> 16) & 0xFF;
            p[1] = (pixel >> 8) & 0xFF;
            p[2] = pixel & 0xFF;
        }
    XDestroyImage(image);
    // Rows are packed without padding, so the stride is width times 3. The writer returns 0 on
    // failure, which becomes exit code 1.
    return stbi_write_png(out, attributes.width, attributes.height, 3, rgb.data(), attributes.width * 3) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (std::strcmp(argv[1], "shot") == 0 && argc < 4))
    {
        std::fprintf(stderr, "usage: xwindow close WINDOW | shot WINDOW OUT.png\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    // Base 0 accepts both decimal ids and hexadecimal ones with 0x.
    const Window window = Window(std::strtoul(argv[2], nullptr, 0));
    // Stays 2, the usage code, when the command is neither close nor shot.
    int result = 2;
    if (std::strcmp(argv[1], "close") == 0)
        result = Close(display, window);
    else if (std::strcmp(argv[1], "shot") == 0)
        result = Shot(display, window, argv[3]);
    XCloseDisplay(display);
    return result;
}
