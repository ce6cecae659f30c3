// Xlib's headers come in through the framework's, which declare its loaded
// X11 functions only with this set; its macros (None, Bool, Status) stay in
// this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowCapture.h"

#if JUCE_LINUX || JUCE_BSD
namespace
{
int xErrors = 0;

int countXError (::Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

/// Xlib's default handler ends the process on the first error, and the window
/// may go away at any moment between our requests: every error is counted
/// instead, on our own display connection, and the handler put back after.
class ErrorsCounted
{
public:
    explicit ErrorsCounted (juce::X11Symbols& xlib) : x (xlib), previous (x.xSetErrorHandler (countXError)) { xErrors = 0; }
    ~ErrorsCounted() { x.xSetErrorHandler (previous); }

    /// True when no request so far failed; waits for the server's answers.
    bool clean (::Display* display) const
    {
        x.xSync (display, False);
        return xErrors == 0;
    }

private:
    juce::X11Symbols& x;
    XErrorHandler previous;
};

int shiftOf (unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

juce::Image imageFrom (XImage& x, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false);
    const int rs = shiftOf (x.red_mask), gs = shiftOf (x.green_mask), bs = shiftOf (x.blue_mask);
    const auto rm = x.red_mask >> rs, gm = x.green_mask >> gs, bm = x.blue_mask >> bs;
    if (rm == 0 || gm == 0 || bm == 0)
        return {};

    juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int px = 0; px < width; ++px)
        {
            const auto p = XGetPixel (&x, px, y);
            const auto level = [p] (int shift, unsigned long max) { return (juce::uint8) (((p >> shift) & max) * 255 / max); };
            out.setPixelColour (px, y, juce::Colour (level (rs, rm), level (gs, gm), level (bs, bm)));
        }
    return image;
}
} // namespace

juce::Image WindowCapture::capture (juce::Component& component)
{
    // The peer of the component's own window: the plug-in view when a host
    // placed it on the desktop by itself, else its top-level window's.
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* xlib = juce::X11Symbols::getInstance();
    if (window == 0 || xlib == nullptr)
        return {};

    ::Display* display = xlib->xOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image picture;
    {
        const ErrorsCounted errors (*xlib);
        XWindowAttributes attributes {};
        int left = 0, top = 0;
        ::Window child = 0;
        if (xlib->xGetWindowAttributes (display, window, &attributes) != 0 && errors.clean (display)
            && attributes.map_state == IsViewable && attributes.width > 0 && attributes.height > 0
            && attributes.screen != nullptr
            && xlib->xTranslateCoordinates (display, window, attributes.root, 0, 0, &left, &top, &child) != 0
            && errors.clean (display))
        {
            // The server reads only what lies on the screen: a window larger
            // than the screen, or pushed partly off it, gives the part shown.
            const auto from = juce::Point<int> (juce::jmax (0, -left), juce::jmax (0, -top));
            const auto to = juce::Point<int> (juce::jmin (attributes.width, WidthOfScreen (attributes.screen) - left),
                                              juce::jmin (attributes.height, HeightOfScreen (attributes.screen) - top));
            const auto width = to.x - from.x, height = to.y - from.y;
            if (width > 0 && height > 0)
                if (auto* x = xlib->xGetImage (display, window, from.x, from.y, (unsigned) width, (unsigned) height,
                                               AllPlanes, ZPixmap))
                {
                    if (errors.clean (display) && x->bits_per_pixel >= 16)
                        picture = imageFrom (*x, width, height);
                    XDestroyImage (x);
                }
        }
        errors.clean (display);
    }
    xlib->xCloseDisplay (display);
    return picture;
}
#else
juce::Image WindowCapture::capture (juce::Component&)
{
    return {};
}
#endif
