#pragma once

// The URIs of the faulty test instruments and their editors, shared by the plug-in and its editor binary.
// (asks-size and resizes-itself are not faulty: their editors say their size in the two ways a host
// must follow. narrow and knows-its-plugin are faulty in ways that real editors are, and that a host
// must live with.)

#include <cstring>

namespace tessel_faults
{
#define TESSEL_FAULTS_URI "http://corvel.invalid/plugins/tessel-faults#"

inline constexpr auto noWidgetUri = TESSEL_FAULTS_URI "no-widget";
inline constexpr auto resizeOnCloseUri = TESSEL_FAULTS_URI "resize-on-close";
inline constexpr auto crashOnInstantiateUri = TESSEL_FAULTS_URI "crash-on-instantiate";
inline constexpr auto crashInEditorUri = TESSEL_FAULTS_URI "crash-in-editor";
inline constexpr auto unmappedPortsUri = TESSEL_FAULTS_URI "unmapped-ports";
inline constexpr auto asksSizeUri = TESSEL_FAULTS_URI "asks-size";
inline constexpr auto resizesItselfUri = TESSEL_FAULTS_URI "resizes-itself";
inline constexpr auto narrowUri = TESSEL_FAULTS_URI "narrow";
inline constexpr auto knowsItsPluginUri = TESSEL_FAULTS_URI "knows-its-plugin";

enum class Fault
{
    none,
    noWidget,
    resizeOnClose,
    crashOnInstantiate,
    crashInEditor,
    unmappedPorts,
    asksSize,
    resizesItself,
    narrow,
    knowsItsPlugin
};

/** The fault of a plug-in or editor URI (an editor's URI is its plug-in's URI followed by "-ui"). */
inline Fault faultOf (const char* uri)
{
    const auto matches = [uri] (const char* pluginUri) { return std::strncmp (uri, pluginUri, std::strlen (pluginUri)) == 0; };

    if (matches (noWidgetUri))
        return Fault::noWidget;
    if (matches (resizeOnCloseUri))
        return Fault::resizeOnClose;
    if (matches (crashOnInstantiateUri))
        return Fault::crashOnInstantiate;
    if (matches (crashInEditorUri))
        return Fault::crashInEditor;
    if (matches (unmappedPortsUri))
        return Fault::unmappedPorts;
    if (matches (asksSizeUri))
        return Fault::asksSize;
    if (matches (resizesItselfUri))
        return Fault::resizesItself;
    if (matches (narrowUri))
        return Fault::narrow;
    if (matches (knowsItsPluginUri))
        return Fault::knowsItsPlugin;
    return Fault::none;
}

#undef TESSEL_FAULTS_URI
} // namespace tessel_faults
