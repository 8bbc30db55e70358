-- The scene manager of the render scenario: nothing to manage.
return {}
