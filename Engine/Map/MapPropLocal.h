// MapPropLocal.h: what the prop set's files share.
#pragma once

#include "Engine/Map/MapProp.h"

constexpr float PROP_FADE_DELAY = 1.5f; // seconds a prop hides the target before it fades

// Appends a prop made from a bloated record with the model file fileName and inserts it into the partition
// (or the unpartitioned list).
IProps::Prop* PropsAdd(Props* props, const PropRecord& record, const wchar* fileName);
// The prop's model, made on its first draw; the prop is inserted again with its model's radius.
void PropCreateModel(Props* props, IProps::Prop* prop);
// Hands a changed scene surface to the models of flag-0x40 props; called before each pass.
void PropsFollowPostSurface(Props* props);
