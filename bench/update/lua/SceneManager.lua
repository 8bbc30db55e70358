-- The update benchmark's scene manager behaviour: nothing to manage.
return {}
