#include "EmbeddedWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace EmbeddedWindows
{
namespace
{
struct Connection
{
    Connection() : connection (xcb_connect (nullptr, nullptr)) {}
    ~Connection() { xcb_disconnect (connection); }

    bool isOpen() const { return xcb_connection_has_error (connection) == 0; }

    xcb_connection_t* connection;
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype (&std::free)>;

template <typename Reply>
ReplyPtr<Reply> own (Reply* reply)
{
    return { reply, &std::free };
}

struct Walk
{
    xcb_connection_t* connection;
    uint32_t mask, topClient;
    std::vector<Shown> found;

    void visit (xcb_window_t parent, juce::Point<int> origin, juce::Rectangle<int> clip)
    {
        auto tree = own (xcb_query_tree_reply (connection, xcb_query_tree (connection, parent), nullptr));

        if (tree == nullptr)
            return;

        const auto* children = xcb_query_tree_children (tree.get());
        const auto count = xcb_query_tree_children_length (tree.get());

        for (int i = 0; i < count; ++i)
        {
            const auto child = children[i];
            auto attributes = own (xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, child), nullptr));
            auto geometry = own (xcb_get_geometry_reply (connection, xcb_get_geometry (connection, child), nullptr));

            // A window that went meanwhile, or one that is not on screen, shows nothing.
            if (attributes == nullptr || geometry == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;

            const juce::Rectangle<int> bounds (origin.x + geometry->x + geometry->border_width,
                                               origin.y + geometry->y + geometry->border_width,
                                               geometry->width, geometry->height);
            const auto visible = bounds.getIntersection (clip);

            if ((child & ~mask) != topClient)
                found.push_back ({ child, bounds, visible });
            else
                visit (child, bounds.getPosition(), visible);
        }
    }
};
} // namespace

std::vector<Shown> findForeign (unsigned long top)
{
    Connection server;

    if (! server.isOpen())
        return {};

    auto geometry = own (xcb_get_geometry_reply (server.connection, xcb_get_geometry (server.connection, (xcb_window_t) top), nullptr));

    if (geometry == nullptr)
        return {};

    // Every client's windows share the bits above the server's resource mask.
    const auto mask = xcb_get_setup (server.connection)->resource_id_mask;
    Walk walk { server.connection, mask, (uint32_t) top & ~mask, {} };
    walk.visit ((xcb_window_t) top, {}, { geometry->width, geometry->height });
    return walk.found;
}

juce::Image capture (unsigned long window)
{
    Connection server;

    if (! server.isOpen())
        return {};

    const auto* setup = xcb_get_setup (server.connection);
    const auto* screen = xcb_setup_roots_iterator (setup).data;
    auto geometry = own (xcb_get_geometry_reply (server.connection, xcb_get_geometry (server.connection, (xcb_window_t) window), nullptr));
    auto onRoot = own (xcb_translate_coordinates_reply (
        server.connection, xcb_translate_coordinates (server.connection, (xcb_window_t) window, screen->root, 0, 0), nullptr));

    if (geometry == nullptr || onRoot == nullptr || geometry->width == 0 || geometry->height == 0)
        return {};

    // X gives only what lies on the screen; the rest of the picture stays black.
    const juce::Rectangle<int> whole (geometry->width, geometry->height);
    const auto onScreen = whole.getIntersection (juce::Rectangle<int> (screen->width_in_pixels, screen->height_in_pixels)
                                                     - juce::Point<int> (onRoot->dst_x, onRoot->dst_y));
    juce::Image image (juce::Image::RGB, whole.getWidth(), whole.getHeight(), true);

    if (onScreen.isEmpty())
        return image;

    auto reply = own (xcb_get_image_reply (server.connection,
                                           xcb_get_image (server.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, (xcb_window_t) window,
                                                          (int16_t) onScreen.getX(), (int16_t) onScreen.getY(),
                                                          (uint16_t) onScreen.getWidth(), (uint16_t) onScreen.getHeight(), ~0u),
                                           nullptr));

    // True colour in four bytes a pixel (depth 24 or 32), as Xvfb and desktops have it.
    if (reply == nullptr || (reply->depth != 24 && reply->depth != 32)
        || xcb_get_image_data_length (reply.get()) < onScreen.getWidth() * onScreen.getHeight() * 4)
        return {};

    const auto* pixels = xcb_get_image_data (reply.get());
    const auto lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < onScreen.getHeight(); ++y)
        for (int x = 0; x < onScreen.getWidth(); ++x)
        {
            const auto* pixel = pixels + (y * onScreen.getWidth() + x) * 4;
            const auto colour = lsbFirst ? juce::Colour (pixel[2], pixel[1], pixel[0]) : juce::Colour (pixel[1], pixel[2], pixel[3]);
            bitmap.setPixelColour (onScreen.getX() + x, onScreen.getY() + y, colour);
        }

    return image;
}
} // namespace EmbeddedWindows
