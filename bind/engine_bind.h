// The engine's classes for scripts. Rule of this folder: each engine folder is bound by one
// file here, `bind/<folder>_bind.cpp`, exposing one `Bind<Folder>(lua_State*)`; the table in
// engine_bind.cpp calls them in order and is the inventory of what scripts see of the engine.
// Host classes are bound beside their own code in host/, never here.
#pragma once

#include "bind/lua.h"

namespace lt::bind {

// engine/math: Vector2, Vector3, Vector4, Color, Quaternion, Mathf.
void BindMath(lua_State* L);
// engine/core: Time, Screen, Application, Random, Debug (to the engine log).
void BindCore(lua_State* L);
// engine/io: PlayerPrefs.
void BindIo(lua_State* L);
// engine/scene: Object, GameObject, Component, Behaviour, Transform.
void BindScene(lua_State* L);
// engine/gui: Rect.
void BindGui(lua_State* L);
// engine/camera: Camera, Projector, VignetteAndChromaticAberration.
void BindCamera(lua_State* L);
// engine/render: Bounds, Mesh, MeshFilter, Renderer, MeshRenderer, SkinnedMeshRenderer, Material,
// Shader, ParticleSystem, TrailRenderer, CurveAnimation.
void BindRender(lua_State* L);
// engine/web: WebRequest.
void BindWeb(lua_State* L);
// engine/bundle: AssetBundle.
void BindBundle(lua_State* L);
// engine/ui: the widgets (UIWidget, UILabel, UISprite...), UIAtlas, UIFont, UIEventListener,
// UICamera.
void BindUi(lua_State* L);
// engine/assets: Asset, TextAsset, Texture2D, AudioClip, RuntimeAnimatorController, Atlas, Font,
// Template, Animator.
void BindAssets(lua_State* L);
// engine/pool: SpawnPool, PoolManager.
void BindPool(lua_State* L);
// engine/physics: Ray, RaycastHit, Collider, BoxCollider, SphereCollider, CapsuleCollider,
// MeshCollider, Rigidbody, Physics, LayerMask, CollisionDetectionMode, QueryTriggerInteraction.
void BindPhysics(lua_State* L);

// engine/audio: AudioSource, AudioListener, AudioRolloffMode, AudioClip.Create.
void BindAudio(lua_State* L);
// engine/input: Input (keys, touches, SimulateTouch), Touch, TouchPhase, KeyCode.
void BindInput(lua_State* L);
// engine/stats: FPSCounter.
void BindStats(lua_State* L);
void BindNav(lua_State* L);

// Every engine folder's classes, in the table's order (bases before derived classes). Call once
// per state, before host classes that derive from engine classes.
void RegisterEngine(lua_State* L);

}  // namespace lt::bind
