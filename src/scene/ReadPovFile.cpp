/*
 * Reads one scene through a temporary SceneReader into a local frame, then hands its columns to
 * the public lists.
 */
#include "scene/ReadPovFile.h"

#include "frame/Frame.h"
#include "scene/SceneFormat.h"
#include "scene/SceneReader.h"

#include <utility>

ReadPovFile::ReadPovFile(std::string path)
{
    beadcast::Frame frame;
    const beadcast::ReadOutcome outcome = beadcast::SceneReader().read(path, frame);
    // NoBead passes too, so a scene without beads still fills Box; other outcomes return before
    // any list is touched.
    if (outcome != beadcast::ReadOutcome::Read && outcome != beadcast::ReadOutcome::NoBead)
        return;
    Box.assign(frame.box.begin(), frame.box.end());
    // The frame is local and not used again, so its columns can be moved.
    X = std::move(frame.x);
    Y = std::move(frame.y);
    Z = std::move(frame.z);
    ID = std::move(frame.type);
}

std::vector<int> ReadPovFile::MakeIDList(std::vector<std::string> words)
{
    std::vector<int> types;
    types.reserve(words.size());
    for (const std::string& word : words)
        types.push_back(TypeIndex(word));
    return types;
}

int ReadPovFile::TypeIndex(std::string_view word)
{
    return beadcast::type_index(word);
}
