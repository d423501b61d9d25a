#pragma once

#include "VNNet/Core/VNTypes.h"

class cUnitScene;
class cVNNetMessage;

/// Sends one scene to a scene manager as an upload (263, then 264 parts) and assembles one scene
/// from the four-part reply of a download (header, recall filters, data length, data chunks).
/// A plain object bound to a scene its owner keeps; used on the thread that dispatches its
/// owner's messages.
///
/// The replies come from a peer: a header shorter than its 329 bytes, a filter block cut short, a
/// data length beyond the longest scene or a chunk past the declared length abandons the
/// download with a report. The scene then holds no half-received data, HasFailed() is true and
/// every later reply is refused until NewScene().
class cSceneUploaderDownloader
{
public:
    static constexpr UWORD CMD_SCENE_UPLOAD_START = 263;
    static constexpr UWORD CMD_SCENE_UPLOAD = 264;

    explicit cSceneUploaderDownloader(cUnitScene& scene);
    virtual ~cSceneUploaderDownloader();
    cSceneUploaderDownloader(const cSceneUploaderDownloader&) = delete;
    cSceneUploaderDownloader& operator=(const cSceneUploaderDownloader&) = delete;

    /// Uploads the bound scene as scene sceneNumber to the object at (connection, handle), from
    /// source. False, with nothing sent, when either word of the address is 0xFFFF.
    bool SendScene(UWORD connection, UWORD handle, UWORD sceneNumber, UWORD source = 0xFFFF);

    /// Starts a download: the next reply is the header.
    void NewScene();
    /// Takes the next reply of a download; true when the scene is complete. False also when the
    /// reply was refused (see HasFailed).
    bool SceneGotInfo(cVNNetMessage& reply);

    // The four steps one by one, for callers that keep their own step.
    void ExtractSceneHeader(cVNNetMessage& reply);
    void ExtractSceneFilters(cVNNetMessage& reply);
    /// True when the length is 0 (the scene is complete).
    bool ExtractSceneDataLength(cVNNetMessage& reply);
    /// True when the data is complete.
    bool ExtractSceneData(cVNNetMessage& reply);

    UBYTE GetStep() const { return mStep; }
    ULONG GetPosition() const { return mPosition; }
    /// The download was abandoned on a bad reply.
    bool HasFailed() const { return mFailed; }

private:
    void Fail(const char* why);

    UBYTE mStep = 0;
    ULONG mPosition = 0;
    bool mFailed = false;
    cUnitScene& mScene;
};
