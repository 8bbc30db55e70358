{
  "root": {
    "name": "LoginPanel",
    "layer": 5,
    "components": [
      {"type": "UIPanel", "fields": {"depth": 10}}
    ],
    "children": [
      {
        "name": "Title",
        "transform": {"position": [0, 120, 0]},
        "components": [
          {"type": "UILabel", "fields": {"text": "登录", "fontSize": 32, "depth": 2}}
        ]
      },
      {
        "name": "Logo",
        "transform": {"position": [0, 40, 0]},
        "components": [
          {"type": "UITexture", "fields": {"width": 128, "height": 64}}
        ]
      },
      {
        "name": "LoginButton",
        "transform": {"position": [0, -80, 0]},
        "components": [
          {"type": "UISprite", "fields": {"spriteName": "btn_ok"}}
        ],
        "children": [
          {"name": "Label", "components": [{"type": "UILabel", "fields": {"text": "进入游戏"}}]}
        ]
      }
    ]
  }
}
